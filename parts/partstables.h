// The parts' tables in the register's database "orlakt.db" (its version 2): the parts, and their
// movements, which are never changed or deleted. A part's stock is the sum of its movements, kept
// by the trigger in the statement that adds one, and never below zero. Texts are UTF-8, the
// database's own encoding; money in kopecks.
#pragma once

namespace parts {

inline constexpr const char* kTablesSql = R"(
CREATE TABLE parts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL CHECK (name <> ''),
    article TEXT NOT NULL DEFAULT '',
    price INTEGER NOT NULL DEFAULT 0 CHECK (price >= 0),
    minimum INTEGER NOT NULL DEFAULT 0 CHECK (minimum >= 0),
    on_hand INTEGER NOT NULL DEFAULT 0 CHECK (on_hand >= 0)
);
CREATE INDEX parts_name ON parts (name);
CREATE TABLE part_movements (
    id INTEGER PRIMARY KEY,
    part INTEGER NOT NULL REFERENCES parts (id),
    time TEXT NOT NULL,
    user TEXT NOT NULL,
    computer TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('received', 'used', 'returned', 'written_off')),
    quantity INTEGER NOT NULL CHECK (quantity <> 0 AND (quantity > 0) = (kind IN ('received', 'returned'))),
    price INTEGER NOT NULL DEFAULT 0 CHECK (price >= 0),
    receipt TEXT NOT NULL DEFAULT '' CHECK (receipt <> '' OR kind NOT IN ('used', 'returned')),
    note TEXT NOT NULL DEFAULT '',
    cause TEXT NOT NULL DEFAULT '' CHECK (cause IN ('', 'deleted', 'restored'))
);
CREATE INDEX part_movements_part ON part_movements (part, id);
CREATE INDEX part_movements_receipt ON part_movements (receipt, id) WHERE receipt <> '';
CREATE TRIGGER part_movements_stock AFTER INSERT ON part_movements BEGIN
    UPDATE parts SET on_hand = on_hand + NEW.quantity WHERE id = NEW.part;
    SELECT RAISE(ABORT, 'no such part') WHERE changes() = 0;
END;
CREATE TRIGGER part_movements_never_changed BEFORE UPDATE ON part_movements BEGIN
    SELECT RAISE(ABORT, 'stock movements are never changed');
END;
CREATE TRIGGER part_movements_never_deleted BEFORE DELETE ON part_movements BEGIN
    SELECT RAISE(ABORT, 'stock movements are never deleted');
END;
)";

} // namespace parts
