#!/usr/bin/env python3
"""End to end: the Debian package. Made with cpack from the build folder, its
fields and file list checked, unpacked into a throw-away root, the unpacked
program asked for its version and started in a real X server, its metadata
validated, and lintian run over it (errors fail; warnings are printed).
Skipped (77) when cpack, dpkg-deb or dpkg-shlibdeps is missing, or fails then
after the set-up (common.missing()).

Usage: package.py BUILD_DIR VERSION
"""
import difflib
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

from common import CAPTION, DIAL_AREA, FACE, fail, find_window, grab_window, missing, start_xvfb, wait_for, \
    x_environment, stop

build = os.path.abspath(sys.argv[1])
version = sys.argv[2]
for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
    if not shutil.which(tool):
        missing(f"no {tool}")
work = tempfile.mkdtemp()
xvfb = None
app = None


def output(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs).stdout


def last_lines(path, count):
    with open(path, errors="replace") as f:
        return "\n".join(f.read().splitlines()[-count:])


try:
    out = os.path.join(work, "out")
    with open(os.path.join(work, "cpack.log"), "w") as log:
        made = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=build, stdout=log, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        fail("cpack: " + last_lines(os.path.join(work, "cpack.log"), 5))
    deb = os.path.join(out, f"orvellin_{version}_{output('dpkg', '--print-architecture').strip()}.deb")
    if not os.path.isfile(deb):
        fail(f"no {os.path.basename(deb)}: {sorted(os.listdir(out)) if os.path.isdir(out) else []}")

    def field(name):
        return output("dpkg-deb", "-f", deb, name)

    for name, wanted in (("Package", "orvellin"), ("Version", version), ("Section", "x11")):
        if field(name).rstrip("\n") != wanted:
            fail(f"{name}: {field(name)}")
    if not re.search(r"^.+ <[^ ]+@[^ ]+>$", field("Maintainer"), re.MULTILINE):
        fail(f"Maintainer: {field('Maintainer')}")
    if field("Description").count("\n") < 3:
        fail(f"no long description: {field('Description')}")
    # The run-time libraries, as dpkg-shlibdeps finds them in the binary.
    depends = re.split(r", *", re.sub(r" *\([^)]*\)", "", field("Depends").rstrip("\n")))
    for lib in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6"):
        if lib not in depends:
            fail(f"Depends lacks {lib}: {field('Depends')}")

    # Every file the package installs, and nothing else.
    files = sorted(re.sub(r"^\./", "", line.split()[5]) for line in output("dpkg-deb", "-c", deb).splitlines()
                   if not line.startswith("d"))
    metainfo = [os.path.basename(p) for p in glob.glob(os.path.join(build, "dist", "*.metainfo.xml"))]
    wanted = sorted([
        "usr/bin/orvellin",
        "usr/share/applications/orvellin.desktop",
        "usr/share/doc/orvellin/changelog.gz",
        "usr/share/doc/orvellin/copyright",
        "usr/share/icons/hicolor/128x128/apps/orvellin.png",
        "usr/share/icons/hicolor/16x16/apps/orvellin.png",
        "usr/share/icons/hicolor/24x24/apps/orvellin.png",
        "usr/share/icons/hicolor/256x256/apps/orvellin.png",
        "usr/share/icons/hicolor/32x32/apps/orvellin.png",
        "usr/share/icons/hicolor/48x48/apps/orvellin.png",
        "usr/share/icons/hicolor/64x64/apps/orvellin.png",
        "usr/share/icons/hicolor/scalable/apps/orvellin.svg",
        "usr/share/man/man1/orvellin.1.gz",
    ] + ["usr/share/metainfo/" + name for name in metainfo])
    if files != wanted:
        sys.stderr.writelines(difflib.unified_diff([f + "\n" for f in wanted], [f + "\n" for f in files],
                                                   "wanted", "in the package"))
        fail("the package's files differ from the list above")

    # Dependencies that this machine's package lists can satisfy.
    if shutil.which("apt-get"):
        with open(os.path.join(work, "apt.log"), "w") as log:
            simulated = subprocess.run(["apt-get", "install", "--simulate", "--no-install-recommends", deb],
                                       stdout=log, stderr=subprocess.STDOUT)
        if simulated.returncode != 0:
            fail("apt-get cannot install it: " + last_lines(os.path.join(work, "apt.log"), 3))

    # Unpacked, the program runs from its new place.
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    binary = os.path.join(root, "usr/bin/orvellin")
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    asked = subprocess.run([binary, "--version"], env=bare, capture_output=True, text=True)
    if asked.stdout.rstrip("\n") != f"orvellin {version}":
        fail(f"--version of the unpacked program: {asked.stdout}{asked.stderr}")
    for size in (16, 24, 32, 64, 128, 256):
        icon = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/orvellin.png")
        if output("identify", "-format", "%wx%h", icon).rstrip("\n") != f"{size}x{size}":
            fail(f"the {size}x{size} icon is not that size")
    manual = os.path.join(root, "usr/share/man/man1/orvellin.1.gz")
    with gzip.open(manual) as f:
        if b"\\-\\-server" not in f.read():
            fail("the manual page lacks --server")
    if shutil.which("man"):
        manual_env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        warnings = subprocess.run(["man", "--warnings", "-l", manual], env=manual_env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True).stderr
        if warnings.rstrip("\n"):
            fail(f"the manual page: {warnings}")
    if shutil.which("desktop-file-validate"):
        if subprocess.run(["desktop-file-validate",
                           os.path.join(root, "usr/share/applications/orvellin.desktop")]).returncode != 0:
            fail("desktop entry")
    if shutil.which("appstreamcli"):
        metadata = glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml"))
        checked = subprocess.run(["appstreamcli", "validate", "--no-net"] + metadata, capture_output=True,
                                 text=True)
        if checked.returncode != 0:
            fail(f"AppStream metadata: {checked.stdout}{checked.stderr}")
        launchable = False
        for path in metadata:
            with open(path) as f:
                launchable = launchable or "orvellin.desktop</launchable>" in f.read()
        if not launchable:
            fail("no launchable")

    xvfb, display = start_xvfb()
    env = x_environment(display)
    with open(os.path.join(work, "app.err"), "w") as err:
        app = subprocess.Popen([binary], env=env, stderr=err)
    wid = find_window(env)
    if not wid:
        with open(os.path.join(work, "app.err"), errors="replace") as f:
            fail(f"the unpacked program opened no window titled '{CAPTION}': {f.read()}")

    def dial():
        shot = grab_window(wid, env)
        return shot and shot.count(DIAL_AREA, FACE) > 1000

    if not wait_for(5, dial):
        fail("the unpacked program shows no dial")
    app.kill()
    app.wait()

    # tools/setup-debian.sh installs lintian: without it the package is not
    # checked, which is a failure. Its status is 0 for a package with no
    # errors; an error tag, or a lintian that could not check the package,
    # gives another.
    if not shutil.which("lintian"):
        fail("no lintian (tools/setup-debian.sh installs it)")
    done = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
    report = done.stdout.splitlines()
    for line in report:
        if line.startswith("W: "):
            print(line)
    errors = [line for line in report if line.startswith("E: ")]
    if errors:
        fail("lintian: " + "\n".join(errors))
    if done.returncode != 0:
        said = (done.stderr + done.stdout).strip().splitlines()[-5:]
        fail(f"lintian ended with status {done.returncode}: " + "\n".join(said))
    print(f"package end-to-end: passed ({os.path.basename(deb)})")
finally:
    stop(app, xvfb)
    shutil.rmtree(work, ignore_errors=True)
