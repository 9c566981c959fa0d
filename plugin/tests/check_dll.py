#!/usr/bin/env python3
"""Reads NppPairsift.dll back with a PE reader and checks what the editor and
the plugin list rely on: exports, imports, security flags, version block,
manifest, and the zip around it."""
import sys
import zipfile

import pefile

failures = []
checks = [0]


def check(condition, what):
    checks[0] += 1
    if not condition:
        failures.append(what)


def resource(pe, type_id, name_id):
    """(language, bytes) of each language of one resource."""
    found = []
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != type_id:
            continue
        for name_entry in type_entry.directory.entries:
            if name_entry.id != name_id:
                continue
            for lang_entry in name_entry.directory.entries:
                data = lang_entry.data.struct
                found.append((lang_entry.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def check_version(pe, version, description, filename):
    """The fixed and string version blocks of an image of ours, its version
    resource in US English."""
    words = [int(part) for part in version.split(".")]
    version_ms = (words[0] << 16) | words[1]
    version_ls = (words[2] << 16) | words[3]
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (version_ms, version_ls), "file version")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (version_ms, version_ls), "product version")
    check(fixed.FileFlagsMask == 0x3F, "file flags mask")
    check(fixed.FileFlags == 0, "file flags")
    check(fixed.FileOS == 0x40004, "file OS")
    check(fixed.FileType == 1, "file type")
    check(fixed.FileSubtype == 0, "file subtype")

    strings = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings[table.LangID] = table.entries
        elif info.Key == b"VarFileInfo":
            translations += [var.entry for var in info.Var]
    check(list(strings) == [b"040904b0"], "string blocks %s" % list(strings))
    expected = {
        b"FileDescription": description,
        b"FileVersion": version.encode(),
        b"InternalName": filename,
        b"OriginalFilename": filename,
        b"ProductName": b"NppPairsift",
        b"ProductVersion": version.encode(),
    }
    block = strings.get(b"040904b0", {})
    for key, value in expected.items():
        check(block.get(key) == value, "%s is %r" % (key.decode(), block.get(key)))
    check(block.get(b"LegalCopyright") == b"Copyright (C) 2026 the NppPairsift developers. MIT License.",
          "legal notice %r" % block.get(b"LegalCopyright"))
    check(translations == [{b"Translation": "0x0409 0x04b0"}], "translation %s" % translations)

    versions = resource(pe, 16, 1)
    check([lang for lang, _ in versions] == [0x409], "version resource languages")



def manifest_of(pe, name_id):
    """The manifest resource, in US English, run as the invoker."""
    manifests = resource(pe, 24, name_id)
    check([lang for lang, _ in manifests] == [0x409], "manifest resource languages")
    manifest = manifests[0][1] if manifests else b""
    check(b'level="asInvoker"' in manifest and b'uiAccess="false"' in manifest, "manifest execution level")
    return manifest


def main(dll_path, zip_path, pointer_size, source_dir, binary_dir, version):
    pe = pefile.PE(dll_path)
    wide = pointer_size == "8"
    check(pe.FILE_HEADER.Machine == (0x8664 if wide else 0x14C), "not an %s image" % ("x64" if wide else "x86"))
    check(pe.OPTIONAL_HEADER.Magic == (0x20B if wide else 0x10B), "not PE32+" if wide else "not PE32")
    check(pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    wanted = ((0x20, "high-entropy ASLR"),) if wide else ()
    for bit, name in wanted + ((0x40, "dynamic base"), (0x100, "NX compatible")):
        check(flags & bit, "missing " + name)

    # Stripped, with a link to the debug file kept in the build. Names past
    # eight bytes are "/N", N an offset in the string table after the symbols.
    with open(dll_path, "rb") as dll:
        image = dll.read()
    strings = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols

    def name_of(section):
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and name[1:].isdigit():
            start = strings + int(name[1:])
            return image[start:image.index(b"\0", start)]
        return name

    sections = [name_of(section) for section in pe.sections]
    check(not any(name.startswith(b".debug") for name in sections), "debug sections in %s" % sections)
    check(b".gnu_debuglink" in sections, "no debug link in %s" % sections)
    check(pe.FILE_HEADER.NumberOfSymbols == 0, "a symbol table is left")
    for folder in (source_dir, binary_dir):
        check(folder.encode() not in image, "the DLL names the folder " + folder)

    exports = pe.DIRECTORY_ENTRY_EXPORT
    check(pe.get_string_at_rva(exports.struct.Name) == b"NppPairsift.dll", "export table name")
    names = sorted(symbol.name.decode() for symbol in exports.symbols if symbol.name)
    check(names == sorted(["isUnicode", "setInfo", "getName", "getFuncsArray", "beNotified", "messageProc"]),
          "exports are %s" % names)

    imported = sorted(entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT)
    system = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ucrtbase.dll"}
    for dll in imported:
        check(dll in system or dll.startswith("api-ms-win-crt-"), "imports non-system DLL " + dll)
    check("user32.dll" in imported and "kernel32.dll" in imported, "imports are %s" % imported)

    check_version(pe, version, b"Notepad++ Plugin NppPairsift", b"NppPairsift.dll")
    manifest_of(pe, 2)

    with zipfile.ZipFile(zip_path) as package:
        names = ["NppPairsift.dll", "LICENSE", "LICENSE.winpthreads.txt"]
        check(package.namelist() == names, "zip holds %s" % package.namelist())
        check(package.read("NppPairsift.dll") == image, "zip holds another DLL")
        check(b"MIT License" in package.read("LICENSE"), "LICENSE is not the MIT licence")
        infos = package.infolist()
        check(len({info.date_time for info in infos}) == 1, "zip entries have different times")
        check(all(info.extra == b"" for info in infos), "zip entries carry extra fields")
        check(all(info.external_attr >> 16 == 0o644 for info in infos), "zip permissions vary")

    for failure in failures:
        print("FAIL:", failure)
    print("DLL checks: %d passed, %d failed" % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
