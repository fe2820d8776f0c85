#!/usr/bin/env python3
"""Checks a release archive against the build it came from.

Usage:
  check_package.py SETTINGS.json --cpack CPACK --work-dir DIR   (makes the archive)
  check_package.py SETTINGS.json --zip ARCHIVE                  (checks a made one)

SETTINGS.json is written by packaging/package.cmake. Exits non-zero and says
what is wrong when any check fails.
"""

import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from package_files import (CHANGES_NAME, CHECKSUM_NAME, DEMO_NAME, DLL_NAME, LICENSE_NAME,
                           NOTICES_NAME, PACKAGE_FILES, PLUGHOST_NAME, README_NAME, PeImage,
                           compile_units, load_settings, patch_summary, runtime_unit, strip,
                           version_info)

failures = []

# Windows' own DLLs, the only ones the DLL may import (ADVAPI32 for the seed
# of the stack guard).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll"}
# plughost.exe also reads the wide command line.
PLUGHOST_DLLS = SYSTEM_DLLS | {"shell32.dll"}
# The names README.txt gives the oldest Windows a PE header may ask for.
WINDOWS_NAMES = {(5, 0): "Windows 2000", (5, 1): "Windows XP", (6, 0): "Windows Vista",
                 (6, 1): "Windows 7"}
EXPORTS = ("Query", "Initialise", "Shutdown", "Configure")
BASE_CHARACTERISTICS = ((0x0040, "DYNAMIC_BASE"), (0x0100, "NX_COMPAT"))
HARDENED_CHARACTERISTICS = BASE_CHARACTERISTICS + ((0x0400, "NO_SEH"),)
# A function each of the plug-in and of the decoder with locals the guard
# protects (an address taken, an array).
GUARDED_FUNCTIONS = (("the plug-in", r"DecodeThread"), ("the decoder", r"^_ov_read_float$"))


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read_lf(path):
    with open(path, encoding="utf-8") as f:
        return f.read().replace("\r\n", "\n")


def make_archive(settings, cpack, work_dir):
    if os.path.isdir(work_dir):
        shutil.rmtree(work_dir)
    os.makedirs(work_dir)
    result = subprocess.run([cpack, "--config", settings["cpack_config"], "-B", work_dir],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"cpack failed:\n{result.stdout}{result.stderr}")
    archives = glob.glob(os.path.join(work_dir, "*.zip"))
    if len(archives) != 1:
        sys.exit(f"cpack made {len(archives)} zip archives, expected one: {archives}")
    return archives[0]


def check_archive(settings, archive):
    version = settings["version"]
    name = os.path.basename(archive)
    m = re.fullmatch(r"vorbis_input-(.+)-win32\.zip", name)
    if not check(m, f"archive name {name!r} is not vorbis_input-<version>-win32.zip"):
        return
    name_version = m.group(1)
    check(name_version == version, f"archive name has version {name_version}, the build {version}")

    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        check(bad is None, f"archive member {bad} is corrupt")
        entries = [i.filename for i in z.infolist() if not i.is_dir()]
        top = f"vorbis_input-{name_version}-win32/"
        expected = sorted(top + f for f in PACKAGE_FILES)
        check(sorted(entries) == expected,
              f"archive holds {sorted(entries)}, expected exactly {expected}")
        files = {e[len(top):]: z.read(e) for e in entries if e.startswith(top)}
    missing = [f for f in PACKAGE_FILES if f not in files]
    if missing:
        check(False, f"archive lacks {missing}")
        return
    # A player loads every module in its plug-in folder: the root holds one.
    modules = [f for f in files if "/" not in f and f.lower().endswith((".dll", ".exe"))]
    check(modules == [DLL_NAME], f"the archive's folder holds the modules {modules}, "
                                 f"expected {DLL_NAME} alone (the rest goes into tools/)")
    check_archive_checksum(archive)

    dll = files[DLL_NAME]
    check_dll(settings, dll)
    check_plughost(settings, files[PLUGHOST_NAME])
    with open(settings["demo"], "rb") as f:
        check(files[DEMO_NAME] == f.read(), f"{DEMO_NAME} differs from the repository's tools/demo.ogg")
    if settings["hardened"]:
        check_hardening(settings)
    check_checksum(dll, files[CHECKSUM_NAME])
    check_versions(settings, dll, name_version, files[README_NAME])
    text = {n: files[n].decode("utf-8") for n in (README_NAME, CHANGES_NAME, NOTICES_NAME, LICENSE_NAME)}
    for n, t in text.items():
        check("\n" not in t.replace("\r\n", ""), f"{n} has line ends other than CR LF")
    text = {n: t.replace("\r\n", "\n") for n, t in text.items()}
    check_notices(settings, text[NOTICES_NAME])
    check_readme(settings, text[README_NAME], text[NOTICES_NAME])
    check_changes(settings, text[CHANGES_NAME])
    check(text[LICENSE_NAME] == read_lf(settings["license"]),
          f"{LICENSE_NAME} differs from the repository's LICENSE")
    check("MIT License" in text[LICENSE_NAME] and
          "Copyright (c) 2026 The DudOzudav UR2 developers" in text[LICENSE_NAME],
          f"{LICENSE_NAME} is not the MIT licence of the DudOzudav UR2 developers")


def stripped_build(settings, key):
    """The build's file of that setting, stripped as for the archive."""
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, os.path.basename(settings[key]))
        strip(settings, settings[key], stripped)
        with open(stripped, "rb") as f:
            return f.read()


def allowed_imports(settings):
    with open(settings["windows_imports"], encoding="utf-8") as f:
        return {tuple(line.split()) for line in f if line.strip() and not line.startswith("#")}


def check_windows_version(settings, name, image):
    """The PE header asks for the oldest Windows that README.txt names, and the
    image imports only functions that Windows has."""
    wanted = tuple(settings["windows_version"])
    check(image.os_version == wanted and image.subsystem_version == wanted,
          f"{name} asks for Windows {image.os_version} (subsystem {image.subsystem_version}), "
          f"expected {wanted}")
    allowed = allowed_imports(settings)
    unknown = sorted(f"{dll} {function}" for dll, function in image.imported_functions()
                     if (dll, function) not in allowed)
    check(not unknown, f"{name} imports functions not in packaging/windows_imports.txt, which "
                       f"lists those {WINDOWS_NAMES.get(wanted, wanted)} has: {unknown}")


def check_plughost(settings, exe):
    """tools/plughost.exe is the build's, stripped, a console program that needs
    only Windows' own DLLs."""
    check(exe == stripped_build(settings, "plughost"),
          f"{PLUGHOST_NAME} in the archive is not the build's plughost.exe after stripping")
    image = PeImage(exe)
    check(image.machine == 0x14C and image.magic == 0x10B, f"{PLUGHOST_NAME} is not a 32-bit x86 image")
    check(not image.characteristics & 0x2000, f"{PLUGHOST_NAME} is a DLL, not a program")
    check(image.subsystem == 3, f"{PLUGHOST_NAME} is not a console program (subsystem {image.subsystem})")
    check(image.symbol_count == 0, f"{PLUGHOST_NAME} in the archive still has symbols")
    imported = image.imported_dlls()
    foreign = [n for n in imported if n.lower() not in PLUGHOST_DLLS]
    check(imported and not foreign, f"{PLUGHOST_NAME} imports {foreign} besides Windows' own DLLs")
    check_windows_version(settings, PLUGHOST_NAME, image)


def check_archive_checksum(archive):
    """The zip's own checksum, which goes beside it: cpack's ARCHIVE.sha256."""
    path = archive + ".sha256"
    if not check(os.path.isfile(path), f"no {os.path.basename(path)} beside the archive"):
        return
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(path, encoding="ascii", errors="replace") as f:
        text = f.read()
    check(text == f"{digest}  {os.path.basename(archive)}\n",
          f"{os.path.basename(path)} is not '<sha256>  {os.path.basename(archive)}' of the archive: "
          f"{text!r}")


def check_dll(settings, dll):
    """The archive's DLL is the build's, stripped the same way."""
    expected = stripped_build(settings, "dll")
    check(hashlib.sha256(dll).hexdigest() == hashlib.sha256(expected).hexdigest(),
          f"{DLL_NAME} in the archive is not the build's DLL after stripping "
          "(is the stage out of date?)")
    image = PeImage(dll)
    check_windows_version(settings, DLL_NAME, image)
    check(image.machine == 0x14C and image.magic == 0x10B, f"{DLL_NAME} is not a 32-bit x86 image")
    check(image.characteristics & 0x2000, f"{DLL_NAME} is not a DLL")
    check(image.symbol_count == 0, f"{DLL_NAME} in the archive still has symbols")
    names = [s[0] for s in image.sections]
    check(not any(n.startswith(".debug") for n in names),
          f"{DLL_NAME} in the archive still has debug sections: {names}")

    # Self-contained: it needs nothing beside it that Windows does not have.
    imported = image.imported_dlls()
    foreign = [n for n in imported if n.lower() not in SYSTEM_DLLS]
    check(imported and not foreign,
          f"{DLL_NAME} imports {foreign} besides Windows' own DLLs (it imports {imported})")
    exported = sorted(image.exported_names())
    check(exported == sorted(EXPORTS), f"{DLL_NAME} exports {exported}, expected exactly {sorted(EXPORTS)}")
    check(image.relocation_size > 0, f"{DLL_NAME} has no base relocations, so ASLR cannot move it")
    wanted = HARDENED_CHARACTERISTICS if settings["hardened"] else BASE_CHARACTERISTICS
    for flag, name in wanted:
        check(image.dll_characteristics & flag,
              f"{DLL_NAME} lacks the {name} flag (DllCharacteristics {image.dll_characteristics:#06x})")


def check_hardening(settings):
    """The build's DLL (with its symbols) holds the stack guard, its plug-in and its
    decoder check it, and no code touches the handler chain that NO_SEH rules out."""
    symbols = subprocess.run([settings["nm"], settings["dll"]], check=True, capture_output=True,
                             text=True).stdout
    defined = {line.split()[-1] for line in symbols.splitlines() if len(line.split()) == 3}
    for symbol in ("___stack_chk_guard", "___stack_chk_fail", "___chk_fail"):
        check(symbol in defined, f"the build's {DLL_NAME} does not define {symbol}")
    code = subprocess.run([settings["objdump"], "-d", "--no-show-raw-insn", settings["dll"]],
                          check=True, capture_output=True, text=True, errors="replace").stdout
    function, guarded = None, set()
    for line in code.splitlines():
        m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if m:
            function = m.group(1)
        elif re.search(r"\scall\s.*<___stack_chk_fail>", line) and function:
            guarded.add(function)
        elif re.search(r"%fs:(0x)?0+(?![0-9a-fA-Fx])", line):
            check(False, f"{function} in the build's {DLL_NAME} touches the handler chain at "
                         f"%fs:0, which NO_SEH forbids: {line.strip()}")
    for part, pattern in GUARDED_FUNCTIONS:
        check(any(re.search(pattern, f) for f in guarded),
              f"no function of {part} ({pattern}) checks the stack guard in the build's "
              f"{DLL_NAME}; {len(guarded)} functions do")


def check_checksum(dll, checksum_file):
    text = checksum_file.decode("ascii", errors="replace")
    m = re.fullmatch(r"([0-9a-f]{64})  vorbis_input\.dll\n", text)
    if check(m, f"{CHECKSUM_NAME} is not '<sha256>  vorbis_input.dll': {text!r}"):
        check(m.group(1) == hashlib.sha256(dll).hexdigest(),
              f"{CHECKSUM_NAME} does not match the archive's DLL")


def check_versions(settings, dll, name_version, readme_bytes):
    """The archive name, README.txt and the DLL's version resource agree."""
    try:
        info = version_info(dll)
    except ValueError as e:
        check(False, f"cannot read the DLL's version resource: {e}")
        return
    file_version = info.get("FileVersion")
    check(file_version == name_version,
          f"the DLL's FileVersion is {file_version!r}, the archive name says {name_version!r}")
    check(info.get("ProductVersion") == name_version,
          f"the DLL's ProductVersion is {info.get('ProductVersion')!r}, "
          f"the archive name says {name_version!r}")
    check(info["fixed"] == name_version + ".0",
          f"the DLL's binary file version is {info['fixed']}, expected {name_version}.0")

    readme = readme_bytes.decode("utf-8").replace("\r\n", "\n")
    first = readme.splitlines()[0] if readme else ""
    m = re.search(r"version (\S+)$", first)
    check(m and m.group(1) == file_version,
          f"README.txt's first line {first!r} does not give version {file_version}")
    versions = set(re.findall(r"(?<![\d.])\d+\.\d+\.\d+(?:\.\d+)?(?![\d.])", readme))
    # Besides its own, the read-me names the libraries' releases.
    libraries = {re.sub(r"^lib\w+-", "", os.path.basename(settings[k].rstrip("/")))
                 for k in ("ogg_dir", "vorbis_dir")}
    check(versions <= {file_version, f"{file_version}.0"} | libraries,
          f"README.txt names versions {sorted(versions)}; the DLL is {file_version}")
    check(not re.search(r"@[A-Za-z_]+@", readme), "README.txt has unfilled @variables@")
    check("chained" in readme and ".ogg" in readme and "plug-in folder" in readme,
          "README.txt does not say what it plays and where the DLL goes")

    # The line the read-me says the player's plug-in list shows is the DLL's own text.
    lines = readme.splitlines()
    shown = [lines[i + 1].strip() for i, line in enumerate(lines[:-1])
             if "list of plug-ins shows:" in line]
    if check(len(shown) == 1, "README.txt does not quote the plug-in list entry"):
        check(shown[0].encode("ascii") + b"\0" in dll,
              f"README.txt says the plug-in list shows {shown[0]!r}, which is not in the DLL")
    check(f"file version is {info['fixed']}" in " ".join(readme.split()),
          f"README.txt does not give the file version {info['fixed']} of the DLL's properties")


def check_readme(settings, readme, notices):
    """What a player's user needs: the system, the decoder's changes, the tool."""
    words = " ".join(readme.split())
    oldest = WINDOWS_NAMES.get(tuple(settings["windows_version"]))
    check(oldest and f"{oldest} or any later Windows" in words,
          f"README.txt does not give {oldest or settings['windows_version']} as the oldest Windows")
    check("SSE2" in words, "README.txt does not say that the processor needs SSE2")
    check("%DECODER_PATCHES%" not in readme, "README.txt still has its patch-list mark")
    for path in settings["decoder_patches"]:
        name = os.path.basename(path)
        summary = " ".join(patch_summary(path).split())
        for file_name, text in ((README_NAME, readme), (NOTICES_NAME, notices)):
            flat = " ".join(text.split())
            check(f"{name}: {summary}" in flat, f"{file_name} does not list the patch {name}")
    check("tools\\plughost.exe" in readme, "README.txt does not tell of tools\\plughost.exe")
    for phrase in ("mono", "1024 bits", "?", "no length", "plug-in folder", "another plug-in"):
        check(phrase in words, f"README.txt does not say what to expect about {phrase!r}")
    archive_checksum = f"{settings['package_name']}.zip.sha256"
    check(archive_checksum in words, f"README.txt does not tell of {archive_checksum} beside the zip")


def check_changes(settings, changes):
    """CHANGES.txt is the repository's, and its newest entry is this version."""
    check(changes == read_lf(settings["changes"]), f"{CHANGES_NAME} differs from the repository's")
    newest = re.search(r"^(\d+\.\d+\.\d+)\n-+$", changes, re.M)
    check(newest and newest.group(1) == settings["version"],
          f"the newest entry of {CHANGES_NAME} is {newest.group(1) if newest else 'missing'}, "
          f"the package is {settings['version']}")


def check_notices(settings, notices):
    words = " ".join(notices.split())  # for phrases that may wrap
    for directory in (settings["ogg_dir"], settings["vorbis_dir"]):
        for part in ("COPYING", os.path.join("debian", "copyright")):
            text = read_lf(os.path.join(directory, part)).rstrip("\n")
            check(text in notices, f"{NOTICES_NAME} lacks the text of "
                                   f"{os.path.basename(directory)}/{part}")
    # The libraries' licences differ only in their copyright lines; each must be there.
    for directory, line in ((settings["ogg_dir"], "Copyright (c) 2002, Xiph.org Foundation"),
                            (settings["vorbis_dir"], "Copyright (c) 2002-2020 Xiph.org Foundation")):
        check(read_lf(os.path.join(directory, "COPYING")).startswith(line + "\n"),
              f"{directory}/COPYING no longer starts with {line!r}; update this check")
        check(("\n" + line + "\n") in notices, f"{NOTICES_NAME} lacks {line!r}")

    units = compile_units(settings, settings["dll"]) + compile_units(settings, settings["plughost"])
    runtime = sorted({u for u in map(runtime_unit, units) if u})
    check(runtime, "the build's DLL shows no mingw-w64 runtime code; cannot check its notices")
    listed = set()
    for listing in re.findall(r"^Files in the DLL or plughost\.exe:\n((?:  .*\n)+)", notices, re.M):
        listed.update(n for n in re.split(r"[,\s]+", listing) if n)
    unnamed = [u for u in runtime if u not in listed]
    check(not unnamed, f"{NOTICES_NAME} does not name the runtime files {unnamed} the DLL holds")
    if any(u.startswith("mingw-w64-crt/gdtoa/") for u in runtime):
        check("LUCENT DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE" in notices and
              "1997-2001 Lucent Technologies" in notices,
              f"the DLL holds gdtoa code but {NOTICES_NAME} lacks Lucent's notice")
    # Each group of runtime files is followed by licence text, not only a licence name.
    section = notices.partition("3. The mingw-w64 runtime\n")[2].partition("\n4. ")[0]
    groups = section.split("\n" + "-" * 76 + "\n")[1:]
    check(groups, f"{NOTICES_NAME} has no groups of runtime files")
    for group in groups:
        listed = group.partition("\n\n")[0]
        check(re.search(r"^ +\S.*\S", group.partition("\n\n")[2], re.M),
              f"{NOTICES_NAME}: no licence text for runtime files {listed.split()[4:7]}...")
    gcc_section = " ".join(notices.partition("\n4. The GCC runtime\n")[2].split())
    symbols = subprocess.run([settings["nm"], settings["dll"]], check=True, capture_output=True,
                             text=True).stdout
    if re.search(r"\s___stack_chk_fail$", symbols, re.M):
        check("libssp" in gcc_section,
              f"the DLL holds GCC's libssp but the GCC runtime section of {NOTICES_NAME} does not "
              "name it")
    check("GCC Runtime Library Exception" in words,
          f"{NOTICES_NAME} does not mention the GCC Runtime Library Exception")
    check(settings["runtime_package"] in words,
          f"{NOTICES_NAME} does not name the runtime package {settings['runtime_package']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("settings")
    parser.add_argument("--cpack")
    parser.add_argument("--work-dir")
    parser.add_argument("--zip")
    args = parser.parse_args()
    settings = load_settings(args.settings)
    if args.zip:
        archive = args.zip
    elif args.cpack and args.work_dir:
        archive = make_archive(settings, args.cpack, args.work_dir)
    else:
        parser.error("give --zip, or --cpack and --work-dir")
    check_archive(settings, archive)
    if failures:
        print(f"{archive}: {len(failures)} check(s) failed:", file=sys.stderr)
        for f in failures:
            print("  - " + f, file=sys.stderr)
        sys.exit(1)
    print(f"{archive}: all checks passed")


if __name__ == "__main__":
    main()
