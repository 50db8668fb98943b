#!/usr/bin/python3
"""Request templates of the client library over a corpus of real-world WSDL files.

    /usr/bin/python3 scripts/template-corpus.py LIBRARY.so [--kit PATH] [--corpus DIR] [--only TEXT]
                                                          [--keep DIR]

For every top-level WSDL of the kit's reference that is to be listed, in a fresh process with the
file alone in a fresh services folder (staged by the kit), every method of every listed interface
gets a template through GetRequestTemplate, as the body element and as the whole envelope. Each is
checked to be well-formed; for document/literal methods (the kit's `operations`), the body is
validated against the WSDL's own schema by the kit's `validate`. One line per failure, then the
counts. The kit is the conformance script wsdl-corpus.py (default: ../shared/conformance beside
the repository); the corpus is never copied into the repository.
"""

import argparse
import ctypes
import runpy
import json
import os
import shutil
import subprocess
import sys
import tempfile
import types
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_KIT = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "conformance",
                                            "wsdl-corpus.py"))
ENVELOPE = 1


def load_kit(path):
    # The kit is a script, not a package: its names, read as a module's would be.
    return types.SimpleNamespace(**runpy.run_path(path, run_name="wsdl_corpus"))


def probe(lib_path, out_dir):
    """Child process: every template of every listed method, written to out_dir; JSON summary."""
    lib = ctypes.CDLL(lib_path)
    lib.GetSupportedInterfaces.argtypes = [ctypes.c_char_p, ctypes.c_int]
    lib.GetSupportedMethods.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.GetRequestTemplate.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                       ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    lib.GetError.argtypes = [ctypes.c_char_p, ctypes.c_int]

    def error():
        buffer = ctypes.create_string_buffer(7168)
        lib.GetError(buffer, 7168)
        return buffer.value.decode("utf-8", "replace")

    result = {"interfaces": {}, "refused": None, "templates": []}
    big = 1 << 20
    buffer = ctypes.create_string_buffer(big)
    if not lib.GetSupportedInterfaces(buffer, big):
        result["refused"] = error()
        print(json.dumps(result, ensure_ascii=False))
        return
    names = [n for n in buffer.value.decode().split(",") if n]
    for name in names:
        if not lib.GetSupportedMethods(name.encode(), buffer, big):
            result["interfaces"][name] = {"error": error()}
            continue
        methods = [m for m in buffer.value.decode().split(",") if m]
        result["interfaces"][name] = {"methods": methods}
        for method in methods:
            for flags in (0, ENVELOPE):
                needed = ctypes.c_int(0)
                lib.GetRequestTemplate(name.encode(), method.encode(), flags, None, 0,
                                       ctypes.byref(needed))
                size = max(needed.value, 1)
                text = ctypes.create_string_buffer(size)
                entry = {"interface": name, "method": method, "flags": flags}
                if lib.GetRequestTemplate(name.encode(), method.encode(), flags, text, size,
                                          ctypes.byref(needed)):
                    path = os.path.join(out_dir, f"{len(result['templates'])}.xml")
                    with open(path, "wb") as file:
                        file.write(text.value)
                    entry["file"] = path
                else:
                    entry["error"] = error()
                result["templates"].append(entry)
    print(json.dumps(result, ensure_ascii=False))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "_probe":
        probe(sys.argv[2], sys.argv[3])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library")
    parser.add_argument("--kit", default=DEFAULT_KIT)
    parser.add_argument("--corpus")
    parser.add_argument("--only", default="")
    parser.add_argument("--keep", help="keep the templates in this folder")
    args = parser.parse_args()
    kit = load_kit(args.kit)
    corpus = args.corpus or os.path.normpath(
        os.path.join(os.path.dirname(os.path.abspath(args.kit)), "..", "wsdl-corpus"))
    with open(os.path.join(corpus, "reference.json"), encoding="utf-8") as file:
        reference = json.load(file)
    library = os.path.abspath(args.library)
    counts = {"files": 0, "refused": 0, "operations": 0, "templates": 0, "well-formed": 0,
              "doc-literal": 0, "validated": 0, "no-schema": 0,
              "doc-literal-no-element": 0}
    failures = []
    for entry in reference["files"]:
        if entry.get("expect") != "list" or args.only not in entry["file"]:
            continue
        counts["files"] += 1
        scratch = tempfile.mkdtemp(prefix="template-corpus-")
        try:
            cfg, _ = kit.stage(corpus, entry, scratch)
            out_dir = os.path.join(scratch, "templates")
            os.makedirs(out_dir)
            env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=cfg,
                       XDG_DATA_HOME=os.path.join(scratch, "data"))
            run = subprocess.run([sys.executable, os.path.abspath(__file__), "_probe", library,
                                  out_dir], capture_output=True, text=True, timeout=120, env=env,
                                 cwd=scratch)
            if run.returncode != 0:
                failures.append(f"{entry['file']}: CRASH {run.returncode} {run.stderr[-300:]}")
                continue
            result = json.loads(run.stdout)
            if result["refused"]:
                counts["refused"] += 1
                failures.append(f"{entry['file']}: refused by the catalogue: "
                                f"{result['refused'][:200]}")
                continue
            ops = subprocess.run([sys.executable, args.kit, "operations", entry["file"],
                                  "--corpus", corpus], capture_output=True, text=True)
            doclit, bodiless = set(), {}
            for line in ops.stdout.splitlines():
                parts = line.split("\t")
                if len(parts) == 3 and parts[2].startswith("(none"):
                    bodiless[(parts[0], parts[1])] = parts[2]
                elif len(parts) == 3:
                    doclit.add((parts[0], parts[1]))
            for item in result["templates"]:
                key = (item["interface"], item["method"])
                label = f"{entry['file']} {item['interface']}.{item['method']}" + (
                    " (envelope)" if item["flags"] else "")
                if item["flags"] == 0:
                    counts["operations"] += 1
                if "error" in item:
                    failures.append(f"{label}: no template: {item['error'][:300]}")
                    continue
                counts["templates"] += 1
                try:
                    xml.dom.minidom.parse(item["file"])
                    counts["well-formed"] += 1
                except Exception as exc:  # noqa: BLE001 (any parse failure is the finding)
                    failures.append(f"{label}: not well-formed: {exc}")
                    continue
                if item["flags"] == 0 and key in bodiless:
                    counts["doc-literal-no-element"] += 1
                    print(f"{label}: not validated, the kit finds no body element "
                          f"{bodiless[key]}")
                if item["flags"] == 0 and key in doclit:
                    counts["doc-literal"] += 1
                    check = subprocess.run([sys.executable, args.kit, "validate", entry["file"],
                                            item["file"], "--corpus", corpus],
                                           capture_output=True, text=True)
                    if check.returncode == 0:
                        counts["validated"] += 1
                    elif check.returncode == 2:
                        counts["no-schema"] += 1
                        failures.append(f"{label}: schema not buildable locally: "
                                        f"{check.stderr.strip()[:300]}")
                    else:
                        failures.append(f"{label}: invalid: {check.stdout.strip()[:500]}")
            if args.keep:
                target = os.path.join(args.keep, entry["file"].replace("/", "_"))
                shutil.copytree(out_dir, target, dirs_exist_ok=True)
                with open(os.path.join(target, "index.json"), "w", encoding="utf-8") as file:
                    json.dump(result["templates"], file, ensure_ascii=False, indent=1)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(failure)
    print(json.dumps(counts))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
