#pragma once

#include "TestSupport.h"
#include "WashRecordForm.h"

#include <QString>

namespace norvy::test {

// A station's record form, open on its place, its banner shown at once.
struct OpenRecordForm {
    WashRecordForm form;
    OpenRecordForm(AppContext &context, qint64 place)
        : form(context) {
        form.setBannerDelay(0);
        await(form.loadPlaceNow(place));
    }
    void save(const QString &plate) {
        form.setPlate(plate);
        await(form.saveNow());
    }
};

} // namespace norvy::test
