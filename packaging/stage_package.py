#!/usr/bin/env python3
"""Stages the files of the release archive from the build.

Usage: stage_package.py SETTINGS.json

Writes into the settings' stage directory: the DLL stripped for users, its
SHA-256 checksum, README.txt (configured by CMake, with the list of this
project's patches to libogg and libvorbis filled in), CHANGES.txt, LICENSE.txt,
tools/plughost.exe (stripped) with tools/demo.ogg, and THIRD-PARTY-NOTICES.txt,
which is put together from the licence files of the source packages the DLL
was built from and from the copyright file of the Debian package of the
compiler's runtime, taken unchanged, and names the patches too.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from package_files import (CHANGES_NAME, CHECKSUM_NAME, DEMO_NAME, DLL_NAME, LICENSE_NAME,
                           NOTICES_NAME, PLUGHOST_NAME, README_NAME, compile_units, load_settings,
                           patch_summary, runtime_unit, strip, to_crlf)

PATCHES_MARK = "%DECODER_PATCHES%"


class PackagingError(Exception):
    pass


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def source_package_version(directory):
    """'libogg 1.3.5-3' from the first line of debian/changelog."""
    first = read_text(os.path.join(directory, "debian", "changelog")).splitlines()[0]
    m = re.match(r"^(\S+) \(([^)]+)\)", first)
    if not m:
        raise PackagingError(f"cannot read the version in {directory}/debian/changelog: {first!r}")
    return f"{m.group(1)} {m.group(2)}"


# --- Debian machine-readable copyright files -----------------------------------

def paragraphs(text):
    """The paragraphs of a Debian copyright file, as lists of lines."""
    result, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line)
        elif current:
            result.append(current)
            current = []
    if current:
        result.append(current)
    return result


def fields(paragraph):
    """{field name: its lines, continuation lines included} of one paragraph."""
    result, name = {}, None
    for line in paragraph:
        if line[:1] in (" ", "\t") and name:
            result[name].append(line)
        else:
            name, _, _ = line.partition(":")
            result[name] = [line]
    return result


def field_value(lines):
    return " ".join([lines[0].partition(":")[2]] + lines[1:]).split()


def pattern_regex(pattern):
    # In these files '*' matches any run of characters, '/' included.
    return re.compile("".join(".*" if c == "*" else "." if c == "?" else re.escape(c)
                              for c in pattern) + r"\Z")


def governing_paragraphs(copyright_text, files):
    """For each paragraph of the copyright file that governs some of `files`,
    (paragraph fields, the files it governs), in the file's order.

    A paragraph governs a file when one of its Files patterns other than the
    catch-all '*' matches it; a file named by no such paragraph falls to the
    catch-all. Every paragraph naming a file counts, not only the last one,
    so that a file listed under two licences gets both notices.
    """
    file_paragraphs = []
    licences = {}
    for paragraph in paragraphs(copyright_text):
        f = fields(paragraph)
        if "Files" in f:
            patterns = field_value(f["Files"])
            file_paragraphs.append((f, [p for p in patterns if p != "*"], "*" in patterns))
        elif "License" in f and "Format" not in f:
            licences[field_value(f["License"])[0]] = paragraph
    governed = [[] for _ in file_paragraphs]
    for name in files:
        naming = [i for i, (_, patterns, _) in enumerate(file_paragraphs)
                  if any(pattern_regex(p).match(name) for p in patterns)]
        if not naming:
            naming = [i for i, (_, _, catch_all) in enumerate(file_paragraphs) if catch_all]
        if not naming:
            raise PackagingError(f"the runtime's copyright file does not cover {name}")
        for i in naming:
            governed[i].append(name)
    return [(file_paragraphs[i][0], names) for i, names in enumerate(governed) if names], licences


def licence_text(paragraph_fields, licences):
    """The Copyright and License fields of a paragraph, unchanged, with the
    stand-alone License paragraphs its licence names refer to."""
    lines = list(paragraph_fields.get("Copyright", []))
    licence = paragraph_fields.get("License")
    if not licence:
        raise PackagingError("a Files paragraph has no License field")
    if len(licence) > 1:  # the text follows the licence's name
        return lines + licence
    # A name only: the text is in the licence's own paragraph, which starts
    # with the same line when the name is a single one.
    names = [n for n in re.split(r"\s+(?:and|or)\s+|,\s*", licence[0].partition(":")[2].strip())
             if n]
    for name in names:
        if name not in licences:
            raise PackagingError(f"licence {name!r} has no text in the runtime's copyright file")
    if len(names) == 1 and licences[names[0]][0] == licence[0]:
        return lines + licences[names[0]]
    lines += licence
    for name in names:
        lines += [""] + licences[name]
    return lines


# --- The notices ----------------------------------------------------------------

RULE = "=" * 76


def wrap(text):
    return "\n".join(textwrap.wrap(" ".join(text.split()), 76))


def listing(names):
    return "\n".join(textwrap.wrap(", ".join(names), 74, initial_indent="  ",
                                   subsequent_indent="  ", break_on_hyphens=False))


def classify_units(settings, units):
    """Splits the DLL's compile units by origin; an origin this script does not
    know stops the build, since its notice would be missing."""
    runtime, unknown = [], []
    own_roots = [os.path.realpath(settings[k]) + os.sep for k in ("source_dir", "binary_dir")]
    for name in units:
        path = runtime_unit(name)
        if path:
            runtime.append(path)
        elif os.path.isabs(name) and any(os.path.realpath(name).startswith(root)
                                         for root in own_roots):
            pass  # this project's own code, or libogg and libvorbis from third_party/
        elif re.search(r"(^|/)(libgcc|libstdc\+\+-v3)/", name.replace("\\", "/")):
            pass  # GCC's runtime, covered by the GCC section
        else:
            unknown.append(name)
    if unknown:
        raise PackagingError(
            "the DLL holds code of unknown origin, so THIRD-PARTY-NOTICES.txt would lack its "
            "notice; add it to packaging/stage_package.py: " + ", ".join(unknown))
    return sorted(set(runtime))


def links_cxx_runtime(settings, dll):
    """Whether C++ runtime code is in the DLL, judged by its symbols."""
    symbols = subprocess.run([settings["nm"], dll], check=True, capture_output=True,
                             text=True).stdout
    return re.search(r"\s_?_(ZNSt|ZNKSt|ZSt|cxa_|gxx_personality|Znwj|Znaj|ZdlPv|ZdaPv)",
                     symbols) is not None


def links_ssp(settings, dll):
    """Whether GCC's stack protector support, libssp, is in the DLL."""
    symbols = subprocess.run([settings["nm"], dll], check=True, capture_output=True,
                             text=True).stdout
    return re.search(r"\s___stack_chk_fail$", symbols, re.M) is not None


def patch_lines(settings):
    """The read-me's and the notices' list of the patches to libogg and libvorbis."""
    lines = []
    for path in settings["decoder_patches"]:
        text = f"{os.path.basename(path)}: {patch_summary(path)}"
        lines += textwrap.wrap(text, 74, initial_indent="  - ", subsequent_indent="    ",
                               break_on_hyphens=False)
    return "\n".join(lines) if lines else "  (none)"


def readme(settings):
    text = read_text(settings["readme"])
    if PATCHES_MARK not in text:
        raise PackagingError(f"README.txt.in has no {PATCHES_MARK} line for the decoder's patches")
    return text.replace(PATCHES_MARK, patch_lines(settings))


def notices(settings):
    dll = settings["dll"]
    programs = (dll, settings["plughost"])
    units = [u for program in programs for u in compile_units(settings, program)]
    runtime = classify_units(settings, units)
    if not runtime:
        raise PackagingError(
            f"{dll} has no debug info of the mingw-w64 runtime, so which runtime code it holds "
            "is unknown. Keep debug info in the build's DLL: the package step strips it.")
    copyright_text = read_text(settings["runtime_copyright"])
    governing, licences = governing_paragraphs(copyright_text, runtime)

    ogg = source_package_version(settings["ogg_dir"])
    vorbis = source_package_version(settings["vorbis_dir"])
    runtime_package = settings["runtime_package"]
    cxx = any(links_cxx_runtime(settings, program) for program in programs)
    ssp = any(links_ssp(settings, program) for program in programs)
    parts = ["libgcc"] + (["libssp"] if ssp else []) + (["libstdc++"] if cxx else [])
    gcc_parts = ", ".join(parts[:-1]) + " and " + parts[-1] if len(parts) > 1 else parts[0]

    out = []
    out += [f"Third-party notices for {DLL_NAME}, version {settings['version']}", RULE, ""]
    out += [wrap(f"""{DLL_NAME} holds, besides the plug-in's own code (see LICENSE.txt),
        code from the projects below; {PLUGHOST_NAME}, the program that checks a
        file outside the player, holds parts 3 and 4. Their copyright notices and
        licences follow, taken unchanged from the source packages the DLL was built
        from."""), ""]
    out += [f"  1. libogg ({ogg} in Debian)",
            f"  2. libvorbis, with libvorbisfile ({vorbis} in Debian)",
            "  3. the mingw-w64 runtime (start-up and C library support code)",
            f"  4. the GCC runtime ({gcc_parts})", ""]

    for number, title, directory, package in (
            (1, "libogg", settings["ogg_dir"], ogg), (2, "libvorbis", settings["vorbis_dir"], vorbis)):
        out += [RULE, f"{number}. {title}", RULE, ""]
        out += [f"The licence of {title}, from its file COPYING:", ""]
        out += [read_text(os.path.join(directory, "COPYING")).rstrip("\n"), ""]
        out += [wrap(f"""Debian's record of the copyright and licences of its source package
            {package} (the file debian/copyright), which the DLL was built from:"""), ""]
        out += [read_text(os.path.join(directory, "debian", "copyright")).rstrip("\n"), ""]

    out += [RULE, "Changes to libogg and libvorbis", RULE, ""]
    out += [wrap("""The libogg and libvorbis in the DLL are not Debian's unchanged: this
        project has applied patches of its own on top of Debian's, each a file
        in decoder/patches/ of the plug-in's source, named here with the fault
        it fixes or the change it makes:"""), ""]
    out += [patch_lines(settings), ""]

    out += [RULE, "3. The mingw-w64 runtime", RULE, ""]
    out += [wrap(f"""The DLL and plughost.exe hold code of the mingw-w64 runtime, as built
        by Debian's package {runtime_package}. The runtime's source files that
        code comes from are listed below, each group followed by its copyright
        and licence as that package's copyright file records them."""), ""]
    for paragraph_fields, names in governing:
        out += ["-" * 76, "Files in the DLL or plughost.exe:", listing(names), ""]
        out += licence_text(paragraph_fields, licences)
        out += [""]

    out += [RULE, "4. The GCC runtime", RULE, ""]
    described = ["libgcc"] + (["libssp (the stack protector's support)"] if ssp else []) + \
        (["libstdc++ (the C++ library)"] if cxx else [])
    described_text = ", ".join(described[:-1]) + " and " + described[-1] if len(described) > 1 \
        else described[0]
    ssp_text = ", the stack guard" if ssp else ""
    out += [wrap(f"""The DLL and plughost.exe are linked statically with small parts of GCC's runtime
        libraries, {described_text}: for example stack probing{ssp_text} and the running of
        start-up code. They are licensed under the GNU General Public License,
        version 3, with the GCC Runtime Library Exception, version 3.1, which
        allows programs built with GCC to be distributed under terms of their
        authors' choice. The exception requires no notice; it is named here so
        that the list of what the DLL holds is complete.""")]
    return "\n".join(out) + "\n"


def write(directory, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(directory, name), mode, **({} if mode == "wb" else
                                                        {"encoding": "utf-8", "newline": ""})) as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    settings = load_settings(sys.argv[1])
    stage = settings["stage_dir"]
    parent = os.path.dirname(stage)
    os.makedirs(parent, exist_ok=True)
    # Everything goes to a fresh directory that replaces the stage at the end,
    # so a failed run leaves no half-made stage behind and no file from before.
    work = tempfile.mkdtemp(prefix=".stage-", dir=parent)
    os.chmod(work, 0o755)
    try:
        strip(settings, settings["dll"], os.path.join(work, DLL_NAME))
        with open(os.path.join(work, DLL_NAME), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        write(work, CHECKSUM_NAME, f"{digest}  {DLL_NAME}\n")
        write(work, README_NAME, to_crlf(readme(settings)))
        write(work, CHANGES_NAME, to_crlf(read_text(settings["changes"])))
        write(work, LICENSE_NAME, to_crlf(read_text(settings["license"])))
        os.makedirs(os.path.join(work, os.path.dirname(PLUGHOST_NAME)), mode=0o755)
        strip(settings, settings["plughost"], os.path.join(work, PLUGHOST_NAME))
        shutil.copyfile(settings["demo"], os.path.join(work, DEMO_NAME))
        write(work, NOTICES_NAME, to_crlf(notices(settings)))
        if os.path.isdir(stage):
            shutil.rmtree(stage)
        os.rename(work, stage)
    except PackagingError as e:
        shutil.rmtree(work, ignore_errors=True)
        sys.exit(f"stage_package: {e}")
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise


if __name__ == "__main__":
    main()
