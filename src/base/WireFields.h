#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace norvy {

// Why one element of a pushed or pulled list was refused: every member at fault, each with
// its reason in French.
struct WireRefusal {
    QList<std::pair<QString, QString>> faults; // member name, reason

    QStringList fields() const;
    // "« amount » n’est pas … ; « plate » trop long"
    QString text() const;
    // {"amount": ["…"], …}, as the validation envelope names fields.
    nlohmann::ordered_json fieldErrors() const;
};

// The till a wash or a closing was recorded at: optional members of both wire forms, left out
// by a program that predates tills (and dropped by a cloud that does not know them), so that
// such an element simply has no till.
namespace WireTill {
inline constexpr const char *kId = "tillId";
inline constexpr const char *kName = "tillName";
} // namespace WireTill

// Reads the members of one element, noting every member at fault instead of stopping at the
// first, so that a refusal names them all. The one place for the rules both sides apply to a
// member: an identifier, a text of bounded length, whole francs within bounds, an instant.
// A required member that is missing or null is at fault; an optional one may be left out (or
// null) but never be of the wrong kind.
class WireFields {
public:
    enum Need { Optional, Required, NonBlank };

    explicit WireFields(const nlohmann::ordered_json &element);

    const nlohmann::ordered_json &member(const char *key) const;
    bool has(const char *key) const; // present and not null

    // An identifier: a text or a whole number, at most WireLimits::kMaxIdChars; empty when
    // optional and left out.
    QString id(const char *key, Need need);
    // A text of at most `most` characters, as sent; none when optional and left out.
    std::optional<QString> text(const char *key, Need need, qsizetype most);
    // Whole francs (or a count) from 0 to most; none when optional and left out.
    std::optional<qint64> whole(const char *key, Need need, qint64 most);
    // An ISO 8601 date-time: the text as sent (at most WireLimits::kMaxIdChars); none when
    // optional and left out.
    std::optional<QString> instant(const char *key, Need need);
    // The till members (WireTill): an id and a name of bounded length, both optional; a name
    // without an id is no till. Empty texts when none.
    std::pair<QString, QString> till();

    void refuse(const char *key, const QString &reason);
    bool refused() const { return !m_refusal.faults.isEmpty(); }
    const WireRefusal &refusal() const { return m_refusal; }

private:
    bool missing(const char *key, Need need);

    const nlohmann::ordered_json &m_element;
    WireRefusal m_refusal;
};

} // namespace norvy
