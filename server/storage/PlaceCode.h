#pragma once

#include <QString>

namespace norvy::server {

// A place's access code: what the owner reads out to the staff and they type on a station.
// New codes are 12 symbols drawn from the system's CSPRNG over 32 symbols (60 bits), shown
// in groups of four: KX7P-M3QD-9TWA. The alphabet leaves out 0, O, 1 and I, the pairs that
// are mistaken for one another when read aloud or copied by hand.
class PlaceCode {
public:
    static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr int kSymbols = 12;
    static constexpr int kGroup = 4;

    // A new code, as shown.
    static QString generate();
    // The form codes are looked up by: capitals, without blanks or dashes of any kind, so
    // that "kx7p m3qd 9twa" opens KX7P-M3QD-9TWA. Codes of the earlier form (ABC-042)
    // normalize the same way and keep opening their place.
    static QString key(const QString &typed);
};

} // namespace norvy::server
