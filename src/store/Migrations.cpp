// The texts below are checksummed into every norvy.db that a build has created.
// NEVER edit one of them, not even its white space: existing files would refuse to open.
// A schema change is a new migration appended at the end of the list.

#include "Migration.h"

namespace norvy {

namespace {

const char *const kCreateItems = R"SQL(CREATE TABLE IF NOT EXISTS items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)SQL";

const char *const kNorvyDomain = R"SQL(CREATE TABLE IF NOT EXISTS local_settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS places (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT UNIQUE,
    company_id TEXT,
    name TEXT NOT NULL,
    code TEXT
);
CREATE TABLE IF NOT EXISTS services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS extras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS activities (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    client_local_id TEXT NOT NULL,
    plate TEXT NOT NULL,
    vehicle_type TEXT,
    service_name TEXT NOT NULL,
    service_price INTEGER NOT NULL DEFAULT 0,
    extras_json TEXT NOT NULL DEFAULT '[]',
    amount INTEGER NOT NULL DEFAULT 0,
    payment_method TEXT NOT NULL DEFAULT 'cash',
    employee_name TEXT NOT NULL,
    employee_server_id TEXT,
    performed_at TEXT NOT NULL,
    client_updated_at TEXT NOT NULL,
    server_id TEXT,
    sync_status TEXT NOT NULL DEFAULT 'pending',
    sync_error TEXT,
    UNIQUE (place_id, client_local_id)
);
CREATE INDEX IF NOT EXISTS idx_activities_place_performed ON activities (place_id, performed_at DESC);
CREATE INDEX IF NOT EXISTS idx_services_place ON services (place_id);
CREATE INDEX IF NOT EXISTS idx_extras_place ON extras (place_id);
CREATE INDEX IF NOT EXISTS idx_employees_place ON employees (place_id);
)SQL";

const char *const kPlacesCompanyName = R"SQL(ALTER TABLE places ADD COLUMN company_name TEXT;
)SQL";

const char *const kVehicleTypes = R"SQL(CREATE TABLE IF NOT EXISTS vehicle_types (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id TEXT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    name TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_vehicle_types_place ON vehicle_types (place_id);
)SQL";

const char *const kServicesVehiclePrices =
    R"SQL(ALTER TABLE services ADD COLUMN vehicle_prices_json TEXT NOT NULL DEFAULT '[]';
)SQL";

const char *const kCommissionsAndNet =
    R"SQL(ALTER TABLE services ADD COLUMN commission_options_json TEXT NOT NULL DEFAULT '[]';
ALTER TABLE activities ADD COLUMN commission_label TEXT;
ALTER TABLE activities ADD COLUMN commission_amount INTEGER NOT NULL DEFAULT 0;
ALTER TABLE activities ADD COLUMN amount_after_commission INTEGER NOT NULL DEFAULT 0;
UPDATE activities SET amount_after_commission = amount WHERE amount_after_commission = 0;
)SQL";

// The plates of each month over every place: a month's distinct and returning plates read from
// its rows, one per plate, instead of grouping a month of washes. Filled and kept by the
// figures' sums (FigureRollups.h).
const char *const kFiguresPlateMonth = R"SQL(CREATE TABLE IF NOT EXISTS figures_plate_month (
    month TEXT NOT NULL,
    plate TEXT NOT NULL,
    washes INTEGER NOT NULL,
    PRIMARY KEY (month, plate)
) WITHOUT ROWID;
)SQL";

// The closings of each place's till. journal_amount and journal_washes are the cash of each
// closing's period as the journal knows it now, and closes_day the day of the latest wash of
// that period: the store fills them when a closing is written and the triggers below keep
// them as washes come, go or move, in the same transaction. A wash belongs to the first
// closing, by moment and then client id, at or after its own moment. The owner's table of a
// year of every place reads the closings in order of moment from one index holding every
// column it shows: thousands of rows without a look-up in the table each.
const char *const kTillClosings = R"SQL(CREATE TABLE IF NOT EXISTS till_closings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    place_id INTEGER NOT NULL REFERENCES places(id) ON DELETE CASCADE,
    client_local_id TEXT NOT NULL,
    closed_at TEXT NOT NULL,
    counted_amount INTEGER NOT NULL,
    expected_amount INTEGER NOT NULL,
    expected_washes INTEGER NOT NULL,
    employee_name TEXT NOT NULL,
    employee_server_id TEXT,
    note TEXT NOT NULL DEFAULT '',
    client_updated_at TEXT NOT NULL,
    server_id TEXT,
    sync_status TEXT NOT NULL DEFAULT 'pending',
    sync_error TEXT,
    journal_amount INTEGER NOT NULL DEFAULT 0,
    journal_washes INTEGER NOT NULL DEFAULT 0,
    closes_day TEXT,
    UNIQUE (place_id, client_local_id)
);
CREATE INDEX IF NOT EXISTS idx_till_closings_place_moment
    ON till_closings (place_id, closed_at, client_local_id);
CREATE INDEX IF NOT EXISTS idx_till_closings_moment
    ON till_closings (closed_at, client_local_id, place_id, id, counted_amount, expected_amount,
    expected_washes, employee_name, employee_server_id, note, client_updated_at, server_id,
    sync_status, sync_error, journal_amount, journal_washes);
CREATE INDEX IF NOT EXISTS idx_till_closings_place_day ON till_closings (place_id, closes_day);
CREATE TRIGGER IF NOT EXISTS till_closing_wash_add AFTER INSERT ON activities BEGIN
    UPDATE till_closings SET
        journal_amount = journal_amount + (CASE WHEN NEW.payment_method = 'cash' THEN NEW.amount ELSE 0 END),
        journal_washes = journal_washes + (NEW.payment_method = 'cash'),
        closes_day = max(COALESCE(closes_day, ''), substr(NEW.performed_at, 1, 10))
    WHERE id = (SELECT id FROM till_closings WHERE place_id = NEW.place_id
                AND closed_at >= NEW.performed_at ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER IF NOT EXISTS till_closing_wash_remove AFTER DELETE ON activities
WHEN OLD.payment_method = 'cash' BEGIN
    UPDATE till_closings SET journal_amount = journal_amount - OLD.amount,
        journal_washes = journal_washes - 1
    WHERE id = (SELECT id FROM till_closings WHERE place_id = OLD.place_id
                AND closed_at >= OLD.performed_at ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER IF NOT EXISTS till_closing_wash_move_out
AFTER UPDATE OF place_id, performed_at, amount, payment_method ON activities
WHEN OLD.payment_method = 'cash' BEGIN
    UPDATE till_closings SET journal_amount = journal_amount - OLD.amount,
        journal_washes = journal_washes - 1
    WHERE id = (SELECT id FROM till_closings WHERE place_id = OLD.place_id
                AND closed_at >= OLD.performed_at ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER IF NOT EXISTS till_closing_wash_move_in
AFTER UPDATE OF place_id, performed_at, amount, payment_method ON activities BEGIN
    UPDATE till_closings SET
        journal_amount = journal_amount + (CASE WHEN NEW.payment_method = 'cash' THEN NEW.amount ELSE 0 END),
        journal_washes = journal_washes + (NEW.payment_method = 'cash'),
        closes_day = max(COALESCE(closes_day, ''), substr(NEW.performed_at, 1, 10))
    WHERE id = (SELECT id FROM till_closings WHERE place_id = NEW.place_id
                AND closed_at >= NEW.performed_at ORDER BY closed_at, client_local_id LIMIT 1);
END;
)SQL";

// One car behind the spellings of its plate (PlateKey.h), kept beside the plate as typed and
// filled for the washes already there in one walk of the table. norvy_plate_key is the
// program's own function, defined on the connection by LocalDb before the migrations run.
// The look-up index on it is a read index (JournalIndexes.h), built after the migrations.
const char *const kActivitiesPlateKey =
    R"SQL(ALTER TABLE activities ADD COLUMN plate_key TEXT NOT NULL DEFAULT '';
UPDATE activities SET plate_key = norvy_plate_key(plate, client_local_id);
)SQL";

// Each wash and each closing keeps the till it was recorded at (none for those from before, or
// from a cloud that drops the till). A wash belongs to the first closing at or after its own
// moment that is of its till or of no till; a wash without a till to the first closing of any
// till. With one till, or none, that is the first closing of the place, as before. The
// triggers below are those of till_closings with that condition added.
const char *const kTills = R"SQL(ALTER TABLE activities ADD COLUMN till_id TEXT;
ALTER TABLE activities ADD COLUMN till_name TEXT;
ALTER TABLE till_closings ADD COLUMN till_id TEXT;
ALTER TABLE till_closings ADD COLUMN till_name TEXT;
CREATE INDEX IF NOT EXISTS idx_activities_place_till_moment
    ON activities (place_id, till_id, performed_at);
CREATE INDEX IF NOT EXISTS idx_till_closings_place_till_moment
    ON till_closings (place_id, till_id, closed_at, client_local_id);
DROP INDEX IF EXISTS idx_till_closings_moment;
CREATE INDEX IF NOT EXISTS idx_till_closings_moment
    ON till_closings (closed_at, client_local_id, place_id, id, counted_amount, expected_amount,
    expected_washes, employee_name, employee_server_id, note, client_updated_at, server_id,
    sync_status, sync_error, journal_amount, journal_washes, till_id, till_name);
DROP TRIGGER IF EXISTS till_closing_wash_add;
DROP TRIGGER IF EXISTS till_closing_wash_remove;
DROP TRIGGER IF EXISTS till_closing_wash_move_out;
DROP TRIGGER IF EXISTS till_closing_wash_move_in;
CREATE TRIGGER till_closing_wash_add AFTER INSERT ON activities BEGIN
    UPDATE till_closings SET
        journal_amount = journal_amount + (CASE WHEN NEW.payment_method = 'cash' THEN NEW.amount ELSE 0 END),
        journal_washes = journal_washes + (NEW.payment_method = 'cash'),
        closes_day = max(COALESCE(closes_day, ''), substr(NEW.performed_at, 1, 10))
    WHERE id = (SELECT id FROM till_closings WHERE place_id = NEW.place_id
                AND closed_at >= NEW.performed_at
                AND (NEW.till_id IS NULL OR till_id IS NULL OR till_id = NEW.till_id)
                ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER till_closing_wash_remove AFTER DELETE ON activities
WHEN OLD.payment_method = 'cash' BEGIN
    UPDATE till_closings SET journal_amount = journal_amount - OLD.amount,
        journal_washes = journal_washes - 1
    WHERE id = (SELECT id FROM till_closings WHERE place_id = OLD.place_id
                AND closed_at >= OLD.performed_at
                AND (OLD.till_id IS NULL OR till_id IS NULL OR till_id = OLD.till_id)
                ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER till_closing_wash_move_out
AFTER UPDATE OF place_id, performed_at, amount, payment_method, till_id ON activities
WHEN OLD.payment_method = 'cash' BEGIN
    UPDATE till_closings SET journal_amount = journal_amount - OLD.amount,
        journal_washes = journal_washes - 1
    WHERE id = (SELECT id FROM till_closings WHERE place_id = OLD.place_id
                AND closed_at >= OLD.performed_at
                AND (OLD.till_id IS NULL OR till_id IS NULL OR till_id = OLD.till_id)
                ORDER BY closed_at, client_local_id LIMIT 1);
END;
CREATE TRIGGER till_closing_wash_move_in
AFTER UPDATE OF place_id, performed_at, amount, payment_method, till_id ON activities BEGIN
    UPDATE till_closings SET
        journal_amount = journal_amount + (CASE WHEN NEW.payment_method = 'cash' THEN NEW.amount ELSE 0 END),
        journal_washes = journal_washes + (NEW.payment_method = 'cash'),
        closes_day = max(COALESCE(closes_day, ''), substr(NEW.performed_at, 1, 10))
    WHERE id = (SELECT id FROM till_closings WHERE place_id = NEW.place_id
                AND closed_at >= NEW.performed_at
                AND (NEW.till_id IS NULL OR till_id IS NULL OR till_id = NEW.till_id)
                ORDER BY closed_at, client_local_id LIMIT 1);
END;
)SQL";

} // namespace

QList<Migration> norvyMigrations() {
    return {
        {1, QStringLiteral("create_items"), QString::fromUtf8(kCreateItems)},
        {2, QStringLiteral("norvy_domain"), QString::fromUtf8(kNorvyDomain)},
        {3, QStringLiteral("places_company_name"), QString::fromUtf8(kPlacesCompanyName)},
        {4, QStringLiteral("vehicle_types"), QString::fromUtf8(kVehicleTypes)},
        {5, QStringLiteral("services_vehicle_prices_json"),
         QString::fromUtf8(kServicesVehiclePrices)},
        {6, QStringLiteral("service_commissions_and_activity_net"),
         QString::fromUtf8(kCommissionsAndNet)},
        {7, QStringLiteral("figures_plate_month"), QString::fromUtf8(kFiguresPlateMonth)},
        {8, QStringLiteral("till_closings"), QString::fromUtf8(kTillClosings)},
        {9, QStringLiteral("activities_plate_key"), QString::fromUtf8(kActivitiesPlateKey)},
        {10, QStringLiteral("tills"), QString::fromUtf8(kTills)},
    };
}

} // namespace norvy
