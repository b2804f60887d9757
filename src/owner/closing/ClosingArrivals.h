#pragma once

#include <QObject>

#include <functional>

namespace norvy {

class AppContext;

// The one place that says which news of the background refresh changes the figures of till
// closings (washes and closings of other computers, and the cloud's answers to a push): the closing
// screens call `reload` on each, for as long as `receiver` lives.
struct ClosingArrivals {
    static void follow(AppContext &context, QObject *receiver, std::function<void()> reload);
};

} // namespace norvy
