#!/usr/bin/env python3
"""Writes the seeds of the fuzz target "sealed": blobs sealed with the fuzzing key of sealed.cpp
(libsodium's crypto_secretbox, blob version 1) and a few that must not open."""
import ctypes
import ctypes.util
import pathlib

KEY = b"Quendarix fuzz key - not secret!"
assert len(KEY) == 32
sodium = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
assert sodium.sodium_init() >= 0


def seal(plain: bytes, nonce: bytes) -> bytes:
    assert len(nonce) == 24
    box = ctypes.create_string_buffer(len(plain) + 16)
    assert sodium.crypto_secretbox_easy(box, plain, ctypes.c_ulonglong(len(plain)), nonce, KEY) == 0
    return b"\x01" + nonce + box.raw


folder = pathlib.Path(__file__).resolve().parent / "seeds" / "sealed"
folder.mkdir(parents=True, exist_ok=True)
seeds = {
    "heslo.bin": seal(b"heslo", bytes(range(24))),
    "empty.bin": seal(b"", b"\xff" * 24),
    "czech.bin": seal("Žluťoučký kůň úpěl ďábelské ódy 123".encode(), b"nonce-for-the-czech-text"),
    "version-2.bin": b"\x02" + seal(b"heslo", bytes(range(24)))[1:],
    "cut.bin": seal(b"heslo", bytes(range(24)))[:40],
}
for name, blob in seeds.items():
    (folder / name).write_bytes(blob)
