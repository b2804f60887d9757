#include "ClosingArrivals.h"

#include "AppContext.h"
#include "WashRefresh.h"

namespace norvy {

void ClosingArrivals::follow(AppContext &context, QObject *receiver, std::function<void()> reload) {
    QObject::connect(&context.washRefresh(), &WashRefresh::washesArrived, receiver,
                     std::move(reload));
}

} // namespace norvy
