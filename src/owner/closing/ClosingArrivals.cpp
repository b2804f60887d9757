#include "ClosingArrivals.h"

#include "ActivitySync.h"
#include "AppContext.h"
#include "ClosingSync.h"
#include "WashRefresh.h"

namespace norvy {

void ClosingArrivals::follow(AppContext &context, QObject *receiver, std::function<void()> reload) {
    QObject::connect(&context.washRefresh(), &WashRefresh::washesArrived, receiver, reload);
    QObject::connect(&context.washRefresh(), &WashRefresh::closingsArrived, receiver, reload);
    // A push answered or a pull merged: the closings' sync marks changed.
    QObject::connect(&context.activitySync().closingSync(), &ClosingSync::closingsChanged, receiver,
                     std::move(reload));
}

} // namespace norvy
