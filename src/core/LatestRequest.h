#pragma once

#include <cstdint>

namespace norvy {

// Of several requests of one kind a screen may have running at once (two loads of a place,
// a refresh racing a change of place), only the latest may land: each start takes a ticket,
// and a coroutine checks its ticket after every await before touching the screen's state.
class LatestRequest {
public:
    class Ticket {
    public:
        Ticket() = default;
        friend bool operator==(Ticket, Ticket) = default;

    private:
        friend class LatestRequest;
        explicit Ticket(std::uint64_t value)
            : m_value(value) {}
        std::uint64_t m_value = 0;
    };

    // A new request: every ticket taken before is now stale.
    Ticket start() { return Ticket(++m_latest); }
    // Every ticket taken so far stale, without a request of its own (the user's own pick
    // wins over a load still running).
    void supersede() { ++m_latest; }
    // The latest ticket, for work that depends on a request without replacing it (a read
    // started for the place loaded last must land only while that place is still the one).
    Ticket current() const { return Ticket(m_latest); }
    bool isLatest(Ticket ticket) const { return ticket.m_value == m_latest; }

private:
    std::uint64_t m_latest = 0;
};

} // namespace norvy
