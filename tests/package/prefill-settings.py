#!/usr/bin/python3
"""Writes a settings store as the tool leaves it after "Uložit nastavení": one interface and one
method with their URL, request and answer files, so that the started tool is ready to run.

    prefill-settings.py STORE INTERFACE METHOD URL REQUEST_FILE RESPONSE_FILE

The schema is the store's own (docs/settings-store.md).
"""

import os
import sqlite3
import sys

ROOT = "Software\\Brelim\\Brelim.Tools.Plomik32"
REG_SZ = 1


def main():
    store, interface, method, url, request, response = sys.argv[1:7]
    os.makedirs(os.path.dirname(store), mode=0o700, exist_ok=True)
    values = {
        ROOT: {"Interface": interface},
        ROOT + "\\" + interface: {"Method": method, "Url": url},
        ROOT + "\\" + interface + "\\" + method: {"RequestFile": request,
                                                  "ResponseFile": response},
    }
    db = sqlite3.connect(store)
    with db:
        db.executescript("""
            CREATE TABLE settings_keys (
                id     INTEGER PRIMARY KEY,
                path   TEXT NOT NULL,
                folded TEXT NOT NULL UNIQUE
            );
            CREATE TABLE settings_values (
                key_id INTEGER NOT NULL REFERENCES settings_keys (id),
                name   TEXT NOT NULL,
                folded TEXT NOT NULL,
                type   INTEGER NOT NULL CHECK (type IN (1, 3, 4)),
                data   BLOB NOT NULL,
                PRIMARY KEY (key_id, folded)
            ) WITHOUT ROWID;
            PRAGMA application_id = 1347177803;
            PRAGMA user_version = 1;
        """)
        for path, named in values.items():
            # Every key on the path has its own row, as the store's CreateKey makes them.
            parts = path.split("\\")
            for end in range(1, len(parts) + 1):
                prefix = "\\".join(parts[:end])
                db.execute("INSERT OR IGNORE INTO settings_keys (path, folded) VALUES (?, ?)",
                           (prefix, prefix.casefold()))
            (key_id,) = db.execute("SELECT id FROM settings_keys WHERE folded = ?",
                                   (path.casefold(),)).fetchone()
            for name, text in named.items():
                # REG_SZ: the UTF-8 text and its terminating zero.
                db.execute("INSERT INTO settings_values VALUES (?, ?, ?, ?, ?)",
                           (key_id, name, name.casefold(), REG_SZ, text.encode() + b"\0"))
    db.close()
    os.chmod(store, 0o600)


if __name__ == "__main__":
    main()
