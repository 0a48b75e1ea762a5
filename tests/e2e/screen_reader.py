"""What a screen reader meets in every window of the real program, read
through AT-SPI as a screen reader reads it: the names, roles, states
(focusable, focused, active, checked, enabled, showing), actions and
descriptions of the main window, the colour chooser that a swatch's press
opens, 変換モード, 保存形式, グラデーション with a row of its list, the About
box with its game's counter, the help window, the preview, the file dialogs
and a warning. The windows are opened
from the keyboard, as a screen reader's user opens them; the swatches, the
counter and the buttons are pressed through their AT-SPI actions.

It runs the program on a D-Bus session bus of its own (a configuration of
its own, which starts no service) with Debian's at-spi-bus-launcher, which
starts the accessibility bus and its registry, and Qt's bridge always on. It
waits for each piece with polls: the bus, the launcher's accessibility bus,
the registry answering, the program's application in the registry, and for
each window the window manager's focus (the window active, its control
focused).

    /usr/bin/python3 screen_reader.py PROGRAM VERSION

Run under tests/gui/with_openbox.sh, which gives it an X server and openbox
of its own. Skipped (exit 77), saying why, only where a piece is not
installed (bash scripts/setup.sh test installs them all)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STEP_TIMEOUT = float(os.environ.get("QUORVANE_E2E_STEP_TIMEOUT", "30"))
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SKIPPED = 77

# The marks that keep a path whole on screen and that a reader must not meet.
INVISIBLE_MARKS = ("\u200b", "\u2060")


class Failure(Exception):
    pass


def log(message):
    print("screen reader: " + message, flush=True)


def skip(reason):
    log("SKIPPED: " + reason)
    sys.exit(SKIPPED)


# ---------------------------------------------------------------------------
# What each window must show a screen reader. A control is found in its window
# by role and name; "has" and "lacks" are states, "actions" its actions in
# order, "description" its description, "inside" the role and name of the
# group it sits in. Every other control that a reader meets in the window
# (shown, and named or taking the focus) is an error: a renamed or a new
# control fails until it is written here.


class Control:
    def __init__(self, role, name, has="", lacks="", actions=None, description=None,
                 inside=None):
        self.role = role
        self.name = name
        self.has = set(has.split())
        self.lacks = set(lacks.split())
        self.actions = actions
        self.description = description
        self.inside = inside

    def __str__(self):
        return '%s "%s"' % (self.role, self.name)


class Window:
    def __init__(self, role, name, focus, controls):
        self.role = role
        self.name = name
        self.focus = focus  # the name of the control that has the focus on opening
        self.controls = controls

    def __str__(self):
        return '%s "%s"' % (self.role, self.name)


def field(name, **states):
    return Control("text", name, actions=("SetFocus",), **states)


def button(name, **states):
    return Control("push button", name, actions=("Press", "SetFocus"), **states)


def option(name, group, **states):
    return Control("radio button", name, actions=("Toggle", "SetFocus"),
                   inside=("panel", group), **states)


def check_box(name, group, **states):
    return Control("check box", name, actions=("Toggle", "SetFocus"),
                   inside=("panel", group), **states)


def group(name):
    return Control("panel", name, lacks="focusable")


def label(name, **states):
    return Control("label", name, **states)


CHOOSER_KEY = "16進数6桁の色 RRGGBB。Alt+下矢印キーで色の選択が開きます"

MAIN_WINDOW = Window("frame", "Quorvane", "元文字列", [
    label("■ 元文字列"),
    field("元文字列", has="editable focusable"),
    label("■ 変換文字列"),
    field("変換文字列", has="editable focusable"),
    button("実行", has="focusable enabled"),
    label("色１"),
    field("色１ (RRGGBB)", has="editable focusable", description=CHOOSER_KEY),
    label("色２"),
    field("色２ (RRGGBB)", has="editable focusable", description=CHOOSER_KEY),
    # The swatches take no focus, as designed; a reader presses them.
    Control("push button", "色１の色見本", has="enabled", lacks="focusable", actions=("Press",),
            description="押すと色の選択が開きます。色１の欄では Alt+下矢印キーで開きます"),
    Control("push button", "色２の色見本", has="enabled", lacks="focusable", actions=("Press",),
            description="押すと色の選択が開きます。色２の欄では Alt+下矢印キーで開きます"),
    # The menu bar's items read their captions as shown, access key and all;
    # each opens a menu named by its caption alone.
    Control("menu item", "ファイル(F)", actions=("ShowMenu",)),
    Control("menu item", "編集(E)", actions=("ShowMenu",)),
    Control("menu item", "設定(S)", actions=("ShowMenu",)),
    Control("menu item", "ヘルプ(H)", actions=("ShowMenu",)),
    Control("popup menu", "ファイル", lacks="showing"),
    Control("popup menu", "編集", lacks="showing"),
    Control("popup menu", "設定", lacks="showing"),
    Control("popup menu", "ヘルプ", lacks="showing"),
])

MODE_DIALOG = Window("dialog", "変換モード設定画面", "グラデーションを折り返す", [
    group("変換単位"),
    option("文字ごと", "変換単位", has="checked focusable"),
    option("行ごと", "変換単位", has="focusable", lacks="checked"),
    group("階調"),
    Control("text", "段階数", has="editable focusable", actions=("SetFocus",),
            inside=("panel", "階調")),
    Control("label", "段階", inside=("panel", "階調")),
    group("その他"),
    check_box("グラデーションを折り返す", "その他", has="focusable", lacks="checked"),
    button("変更する"),
    button("変更しない"),
])

FORMAT_DIALOG = Window("dialog", "保存形式", "HTML（font タグ）", [
    group("形式"),
    option("HTML（font タグ）", "形式", has="checked"),
    option("HTML5（span と style）", "形式", lacks="checked"),
    option("BBCode", "形式", lacks="checked"),
    option("Misskey（MFM）", "形式", lacks="checked"),
    group("文字コード（HTML）"),
    option("UTF-8", "文字コード（HTML）", has="checked enabled"),
    option("Shift_JIS", "文字コード（HTML）", has="enabled", lacks="checked"),
    check_box("文字コードを宣言する", "文字コード（HTML）", has="enabled", lacks="checked"),
    group("その他"),
    check_box("記号をエスケープする", "その他", lacks="checked"),
    check_box("同じ色をまとめる", "その他", lacks="checked"),
    check_box("短い色コード", "その他", lacks="checked"),
    button("変更する"),
    button("変更しない"),
])

PRESETS = ("虹", "夕焼け", "海", "桜")


# グラデーション at the start's defaults, its list empty; with rows, each row's
# controls named by the row's number.
def gradient_dialog(rows=()):
    controls = [
        group("補間"),
        option("sRGB（従来どおり）", "補間", has="checked focusable"),
        option("OKLab", "補間", lacks="checked"),
        option("OKLCH", "補間", lacks="checked"),
        # OKLCH's alone, so unavailable beside sRGB.
        group("色相（OKLCH）"),
        Control("radio button", "近回り", has="checked", lacks="enabled", actions=(),
                inside=("panel", "色相（OKLCH）"),
                description="色相環をどちら回りに混ぜるか（OKLCH のとき）"),
        Control("radio button", "遠回り", lacks="checked enabled", actions=(),
                inside=("panel", "色相（OKLCH）"),
                description="色相環をどちら回りに混ぜるか（OKLCH のとき）"),
        group("その他"),
        check_box("空白に色を付けない", "その他", lacks="checked"),
        group("中間色"),
        Control("image", "グラデーションの見本", inside=("panel", "中間色")),
        Control("label", "色１ 000000", inside=("panel", "中間色")),
        Control("label", "色２ FFFFFF", inside=("panel", "中間色")),
        Control("push button", "中間色を追加", has="enabled", actions=("Press", "SetFocus"),
                inside=("panel", "中間色")),
        group("プリセット"),
        button("変更する"),
        button("変更しない"),
    ]
    for name in PRESETS:
        controls.append(Control("push button", "プリセット「%s」" % name,
                                actions=("Press", "SetFocus"), inside=("panel", "プリセット"),
                                description="色１、色２と中間色を「%s」にします" % name))
    for number, colour, place in rows:
        inside = ("panel", "中間色")
        controls += [
            Control("push button", "中間色%sの色見本" % number, has="enabled",
                    lacks="focusable", actions=("Press",), inside=inside,
                    description="押すと色の選択が開きます。色の欄では Alt+下矢印キーで開きます"),
            Control("text", "中間色%s (RRGGBB)" % number, has="editable focusable",
                    actions=("SetFocus",), description=CHOOSER_KEY, inside=inside),
            Control("label", "位置（中間色%s）" % number, inside=inside),
            Control("text", "中間色%sの位置 (％)" % number, has="editable focusable",
                    actions=("SetFocus",), inside=inside),
            Control("label", "パーセント（中間色%s）" % number, inside=inside),
            Control("push button", "中間色%sを削除" % number, actions=("Press", "SetFocus"),
                    inside=inside),
        ]
    focus = "中間色%s (RRGGBB)" % rows[-1][0] if rows else "sRGB（従来どおり）"
    return Window("dialog", "グラデーション", focus, controls)


def about_box(version):
    # The counter, the picture and the two secret buttons are there, hidden,
    # until the game shows them.
    return Window("dialog", "Quorvaneについて", "OK", [
        label("バージョン " + version, has="showing"),
        button("OK", has="focusable"),
        Control("push button", "カウンター 123", lacks="showing focusable", actions=("Press",)),
        Control("image", "おしまいの絵", lacks="showing"),
        button("秘密のボタン", lacks="showing"),
        button("秘密のボタン２", lacks="showing"),
    ])


HELP_WINDOW = Window("frame", "Quorvane ヘルプ", "ヘルプ", [
    # Qt reads its text browser as a label; it takes the focus, and its
    # text is the page.
    Control("label", "ヘルプ", has="focusable", actions=("SetFocus",)),
])


# The preview: its backgrounds, one group with their chooser, each option
# saying its colour; 入力に追従; the result's length where it goes and its
# count of the characters hard to read on it, which the keyboard reaches
# and a reader hears at each change (notifications); its picture buttons.
# A new control or name goes here.
def preview_window(hard_to_read, length, chosen=None):
    checked = chosen and "選んだ色(O) " + chosen
    return Window("frame", "Quorvane プレヴュー", checked or "白(W)", [
        group("背景"),
        label("背景:"),
        option("白(W)", "背景", has="focusable", lacks="" if chosen else "checked")
        if chosen else option("白(W)", "背景", has="checked focusable"),
        option("黒(K)", "背景", has="focusable", lacks="checked"),
        option(checked, "背景", has="checked enabled focusable") if chosen else
        # Until a colour is chosen.
        Control("radio button", "選んだ色(O)", lacks="enabled checked", actions=(),
                inside=("panel", "背景")),
        button("色の選択(C)...", has="enabled"),
        Control("text", "プレヴュー", has="focusable read-only", actions=("SetFocus",)),
        # Off at every start.
        Control("check box", "入力に追従(I)", has="focusable enabled", lacks="checked",
                actions=("Toggle", "SetFocus"),
                description="■ 元文字列を、入力するそばから今の設定で変換して表示します"
                            "（■ 変換文字列は変えません）"),
        Control("notification", length, has="focusable"),
        Control("notification", "背景に対して読みにくい文字: %d" % hard_to_read, has="focusable"),
        button("画像として保存...", has="enabled",
               description="プレヴューを PNG 画像として保存します (Ctrl+S)"),
        button("画像をコピー", has="enabled",
               description="プレヴューを画像としてクリップボードにコピーします (Ctrl+C)"),
    ])


# ---------------------------------------------------------------------------
# The session: a bus of its own, the accessibility bus, the registry.


PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


def prctl(option, value):
    import ctypes

    ctypes.CDLL(None, use_errno=True).prctl(option, value, 0, 0, 0)


class Session:
    def __init__(self, work):
        self.work = work
        self.processes = []  # every process started here, ended last first
        # What the launcher starts comes to this process once the launcher
        # has gone, to be waited for here rather than left to the system.
        prctl(PR_SET_CHILD_SUBREAPER, 1)

    def start(self, args, log_name, **kwargs):
        out = open(os.path.join(self.work, log_name), "wb")
        # Ended with this process, should it be killed before it ends them.
        process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT,
                                   preexec_fn=lambda: prctl(PR_SET_PDEATHSIG, signal.SIGTERM),
                                   **kwargs)
        self.processes.append(process)
        return process

    def start_bus(self):
        config = os.path.join(self.work, "session.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % self.work)
        read, write = os.pipe()
        self.bus = self.start(["dbus-daemon", "--config-file=" + config, "--nofork",
                               "--print-address=%d" % write], "bus.log", pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as address:
            line = address.readline().strip()
        if not line:
            raise Failure("the session bus gave no address:\n" + self.output("bus.log"))
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = line
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def start_accessibility_bus(self):
        from gi.repository import Gio, GLib

        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self.launcher = self.start([LAUNCHER, "--launch-immediately"], "launcher.log")
        bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def address():
            if self.launcher.poll() is not None:
                raise Failure("at-spi-bus-launcher ended:\n" + self.output("launcher.log"))
            try:
                reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                      "GetAddress", None, GLib.VariantType("(s)"),
                                      Gio.DBusCallFlags.NO_AUTO_START, 5000, None)
            except GLib.Error:
                return None
            return reply.unpack()[0] or None

        wait_for("the accessibility bus from at-spi-bus-launcher", address)
        bus.close_sync(None)

    def wait_for_registry(self):
        import pyatspi

        # The registry starts on the accessibility bus when it is first asked.
        def answering():
            return pyatspi.Registry.getDesktop(0).getRoleName() == "desktop frame"

        wait_for("the registry of the accessibility bus", answering)

    def descendants(self, pid):
        found = []
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            return found
        for child in children:
            found += [child] + self.descendants(child)
        return found

    def output(self, log_name):
        try:
            with open(os.path.join(self.work, log_name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        # The launcher ends its accessibility bus, and the registry with it,
        # once the session bus goes; what it started is ended by id after.
        started = self.descendants(self.launcher.pid) if hasattr(self, "launcher") else []
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for pid in started:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                time.sleep(0.05)


# ---------------------------------------------------------------------------
# Reading the tree.


def wait_for(what, predicate, timeout=None, program=None):
    """Polls predicate until it gives a true value, and returns it. An AT-SPI
    error while the program builds a window counts as not yet."""
    from gi.repository import GLib

    deadline = time.monotonic() + (timeout or STEP_TIMEOUT)
    last_error = None
    while True:
        if program is not None and program.poll() is not None:
            raise Failure("the program ended (status %d) while waiting for %s"
                          % (program.returncode, what))
        try:
            value = predicate()
            if value:
                return value
        except (GLib.Error, LookupError, RuntimeError) as error:
            last_error = error
        if time.monotonic() > deadline:
            raise Failure("no %s after %g s%s" % (what, timeout or STEP_TIMEOUT,
                                                   " (%s)" % last_error if last_error else ""))
        time.sleep(0.05)


def states_of(node):
    import pyatspi

    names = set()
    for state in node.getState().getStates():
        names.add(pyatspi.stateToString(state).replace(" ", "-"))
    return names


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ()
    return tuple(action.getName(i) for i in range(action.nActions))


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            # True once the program has taken it: a press that opens a modal
            # window must answer before the window closes.
            if not action.doAction(i):
                raise Failure('the program refused the action "%s" of %s "%s"'
                              % (name, node.getRoleName(), node.name))
            return
    raise Failure('%s "%s" has no action "%s"' % (node.getRoleName(), node.name, name))


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def describe(node):
    return '%s "%s" [%s]' % (node.getRoleName(), node.name, " ".join(sorted(states_of(node))))


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def extents(node):
    import pyatspi

    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


class Program:
    def __init__(self, session, path):
        import pyatspi
        from gi.repository import Atspi

        self.session = session
        home = os.path.join(session.work, "home")
        for folder in ("config", "cache", "data"):
            os.makedirs(os.path.join(home, folder))
        env = dict(os.environ)
        for name in ("QT_IM_MODULE", "XMODIFIERS", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            # Qt's own dialogs, not a desktop portal's.
            "QT_QPA_PLATFORMTHEME": "generic",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LC_ALL": "C.UTF-8",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
        })
        self.process = session.start([path], "program.log", env=env, cwd=session.work)

        def registered():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                application = desktop.getChildAtIndex(i)
                if application is not None and application.get_process_id() == self.process.pid:
                    return application
            return None

        self.application = self.wait("the program's application in the registry", registered)
        # Every read asks the program: nothing here runs the event loop that
        # would keep a cache in step with it.
        self.application.set_cache_mask(Atspi.Cache.NONE)

    def wait(self, what, predicate):
        return wait_for(what, predicate, program=self.process)

    def windows(self):
        found = []
        for i in range(self.application.childCount):
            window = self.application.getChildAtIndex(i)
            if window is not None:
                found.append(window)
        return found

    def shown_windows(self):
        return [w for w in self.windows() if "showing" in states_of(w)]

    def window(self, role, name):
        """The shown window, once it is active and a control of it focused."""
        def active():
            for window in self.shown_windows():
                if window.getRoleName() == role and window.name == name:
                    if "active" in states_of(window) and focused_in(window):
                        return window
            return None

        try:
            return self.wait('%s "%s" active with a control focused' % (role, name), active)
        except Failure as failure:
            raise Failure("%s; the windows shown: %s" % (
                failure, ", ".join(describe(w) for w in self.shown_windows()) or "none"))

    def gone(self, role, name):
        self.wait('%s "%s" gone' % (role, name), lambda: not any(
            w.getRoleName() == role and w.name == name for w in self.shown_windows()))

    def keys(self, *keys):
        xdotool("key", "--clearmodifiers", "--delay", "40", *keys)

    def ended(self):
        return self.process.wait(STEP_TIMEOUT)


def xdotool(*arguments):
    try:
        subprocess.run(["xdotool"] + list(arguments), check=True, timeout=STEP_TIMEOUT)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        raise Failure("xdotool %s: %s" % (" ".join(arguments), error))


def focused_in(window):
    return [n for n in walk(window)
            if {"focused", "focusable"} <= states_of(n)]


def find(root, role, name):
    found = [n for n in walk(root) if n.getRoleName() == role and n.name == name]
    if len(found) != 1:
        raise Failure('%d of %s "%s" in %s "%s", not one'
                      % (len(found), role, name, root.getRoleName(), root.name))
    return found[0]


def check_window(window, wanted):
    """Holds a window's tree against what it must show a reader."""
    errors = []
    if window.getRoleName() != wanted.role or window.name != wanted.name:
        errors.append("the window is %s, not %s" % (describe(window), wanted))
    focused = focused_in(window)
    if [n.name for n in focused] != [wanted.focus]:
        errors.append('the focus is on %s, not on "%s"'
                      % (", ".join(describe(n) for n in focused) or "nothing", wanted.focus))
    expected = []
    for control in wanted.controls:
        matches = [n for n in walk(window)
                   if n.getRoleName() == control.role and n.name == control.name]
        if len(matches) != 1:
            errors.append("%d of %s" % (len(matches), control))
            continue
        node = matches[0]
        expected.append(node)
        states = states_of(node)
        if not control.has <= states:
            errors.append("%s lacks %s" % (describe(node), " ".join(sorted(control.has - states))))
        if control.lacks & states:
            errors.append("%s is %s" % (describe(node), " ".join(sorted(control.lacks & states))))
        if control.actions is not None and actions_of(node) != tuple(control.actions):
            errors.append("%s has the actions %s, not %s"
                          % (describe(node), actions_of(node), tuple(control.actions)))
        if control.description is not None and node.description != control.description:
            errors.append('%s is described "%s", not "%s"'
                          % (describe(node), node.description, control.description))
        if control.inside is not None:
            parent = node.parent
            if (parent.getRoleName(), parent.name) != control.inside:
                errors.append('%s is in %s, not in %s "%s"'
                              % (describe(node), describe(parent), *control.inside))

    # Whatever else a reader meets: shown, and named or taking the focus. What
    # lies inside a listed control (a box's scroll bars) belongs to it.
    def inside_expected(node):
        while node is not None and node != window:
            if node in expected:
                return True
            node = node.parent
        return False

    for node in walk(window):
        if node == window or inside_expected(node):
            continue
        states = states_of(node)
        if "showing" in states and (node.name or "focusable" in states):
            errors.append("%s is not in this test" % describe(node))
    if errors:
        raise Failure("%s:\n  %s" % (wanted, "\n  ".join(errors)))


# ---------------------------------------------------------------------------
# The walk through the windows.


def main_window_and_the_chooser(program):
    log("the main window, and a swatch pressed as a reader presses it")
    main = program.window("frame", "Quorvane")
    check_window(main, MAIN_WINDOW)
    # The press answers at once; the chooser opens after it, and the focus
    # comes back to the box that had it.
    do_action(find(main, "push button", "色１の色見本"), "Press")
    program.window("dialog", "色を選択")
    program.keys("Escape")
    program.gone("dialog", "色を選択")
    return back_to_main(program)


def back_to_main(program, focus="元文字列"):
    main = program.window("frame", "Quorvane")
    program.wait('the focus back on "%s"' % focus,
                 lambda: [n.name for n in focused_in(main)] == [focus])
    return main


def mode_dialog(program):
    log("変換モード")
    program.keys("ctrl+m")
    check_window(program.window("dialog", MODE_DIALOG.name), MODE_DIALOG)
    program.keys("Escape")
    program.gone("dialog", MODE_DIALOG.name)
    back_to_main(program)


def format_dialog(program):
    log("保存形式, and its code page unavailable once a form of text is chosen")
    program.keys("ctrl+t")
    dialog = program.window("dialog", FORMAT_DIALOG.name)
    check_window(dialog, FORMAT_DIALOG)
    do_action(find(dialog, "radio button", "BBCode"), "Toggle")
    for name in ("UTF-8", "Shift_JIS"):
        node = find(dialog, "radio button", name)
        program.wait('"%s" unavailable beside BBCode' % name,
                     lambda: not {"enabled", "sensitive"} & states_of(node))
    if "checked" not in states_of(find(dialog, "radio button", "BBCode")):
        raise Failure('"BBCode" toggled is not checked')
    do_action(find(dialog, "push button", "変更しない"), "Press")
    program.gone("dialog", FORMAT_DIALOG.name)
    back_to_main(program)


def gradient(program):
    log("グラデーション, and a colour added to its list")
    program.keys("ctrl+k")
    dialog = program.window("dialog", "グラデーション")
    check_window(dialog, gradient_dialog())
    # Added from a reader's press: the row in the colour the gradient has
    # half-way, the focus in its colour field.
    do_action(find(dialog, "push button", "中間色を追加"), "Press")
    wanted = gradient_dialog([("１", "808080", "50")])
    program.wait("the row shown", lambda: [n.name for n in focused_in(dialog)] == [wanted.focus])
    check_window(dialog, wanted)
    colour = find(dialog, "text", "中間色１ (RRGGBB)")
    place = find(dialog, "text", "中間色１の位置 (％)")
    if (text_of(colour), text_of(place)) != ("808080", "50"):
        raise Failure("the row added reads %r at %r" % (text_of(colour), text_of(place)))
    do_action(find(dialog, "push button", "変更しない"), "Press")
    program.gone("dialog", "グラデーション")
    back_to_main(program)


def about_box_and_its_game(program, version):
    log("the About box, and its game played with the mouse up to its counter")
    program.keys("ctrl+g")
    wanted = about_box(version)
    box = program.window("dialog", wanted.name)
    check_window(box, wanted)
    left, top, _, _ = extents(box)
    ok = find(box, "push button", "OK")

    def ok_at():
        x, y, _, _ = extents(ok)
        return x - left, y - top

    def click(node, count=1):
        x, y, width, height = extents(node)
        mouse(x + width // 2, y + height // 2, count)

    def double_click_on_the_box():
        # A place where no control is, wherever the game moves them.
        mouse(left + 60, top + 45, 2)

    def mouse(x, y, count):
        # The move and the clicks go to the server in order. (Not --sync:
        # xdotool would wait for ever for a move to where the pointer is.)
        xdotool("mousemove", str(x), str(y), "click", "--repeat", str(count), "--delay", "20", "1")

    def ok_reaches(place):
        program.wait("OK at %s on the box" % (place,), lambda: ok_at() == place)

    # The window's double-click shows the secret button, which moves OK up in
    # steps of 5; OK near the top jumps to the left, is moved to its target,
    # and there the double-click shows the second secret button.
    double_click_on_the_box()
    secret = program.wait('"秘密のボタン" shown', lambda: "showing" in states_of(
        find(box, "push button", "秘密のボタン")) and find(box, "push button", "秘密のボタン"))
    for y in range(103, 27, -5):
        click(secret)
        ok_reaches((104, y))
    double_click_on_the_box()
    ok_reaches((40, 108))
    for y in range(103, 62, -5):
        click(secret)
        ok_reaches((40, y))
    double_click_on_the_box()
    ok_reaches((104, 107))
    # At the mark each click of the secret button counts 10; the second
    # secret button shows the counter.
    click(secret)
    click(secret)
    second = find(box, "push button", "秘密のボタン２")
    program.wait('"秘密のボタン２" shown', lambda: "showing" in states_of(second))
    click(second)

    counter = program.wait("the counter shown", lambda: [
        n for n in walk(box) if n.name.startswith("カウンター") and "showing" in states_of(n)])
    [counter] = counter
    if (counter.getRoleName(), counter.name) != ("push button", "カウンター 20"):
        raise Failure('the counter is %s, not push button "カウンター 20"' % describe(counter))
    if actions_of(counter) != ("Press",) or "focusable" in states_of(counter):
        raise Failure("the counter is %s with the actions %s"
                      % (describe(counter), actions_of(counter)))
    version_label = find(box, "label", "バージョン " + version)
    if "showing" in states_of(version_label):
        raise Failure("the version is read beside the counter")
    # Pressed by a reader, as the mouse clicks it: the version comes back.
    do_action(counter, "Press")
    program.wait("the counter gone and the version back",
                 lambda: "showing" not in states_of(counter)
                 and "showing" in states_of(version_label))
    do_action(ok, "Press")
    program.gone("dialog", wanted.name)
    back_to_main(program)


def help_window(program):
    log("the help window")
    program.keys("ctrl+u")
    window = program.window("frame", HELP_WINDOW.name)
    check_window(window, HELP_WINDOW)
    page = text_of(find(window, "label", "ヘルプ"))
    if not page.startswith("Quorvane の使い方"):
        raise Failure("the help window reads %r" % page[:80])
    program.keys("Escape")
    program.gone("frame", HELP_WINDOW.name)
    back_to_main(program)


def convert(program, text):
    main = back_to_main(program)
    source = find(main, "text", "元文字列")
    source.queryEditableText().setTextContents(text)
    program.wait("the source box holding the text", lambda: text_of(source) == text)
    do_action(find(main, "push button", "実行"), "Press")
    result = find(main, "text", "変換文字列")
    program.wait("a result", lambda: text_of(result).startswith("<font color=#000000>"))


class Announcements:
    """What the program has a reader speak without moving the focus: the
    notifications that show, by name, as AT-SPI's events bring them."""

    def __init__(self, program):
        from gi.repository import Atspi

        self.program = program
        self.heard = []
        self.listener = Atspi.EventListener.new(self.hear)
        self.listener.register("object:state-changed:showing")

    def hear(self, event):
        if event.detail1 and event.source.getRoleName() == "notification":
            self.heard.append(event.source.name)

    def wait(self, what, name):
        from gi.repository import GLib

        def heard():
            while GLib.MainContext.default().iteration(False):
                pass
            return name in self.heard

        self.program.wait("%s announced (heard: %s)" % (what, self.heard), heard)

    def close(self):
        self.listener.deregister("object:state-changed:showing")


def preview(program):
    log("the preview: its groups, the count announced, the focus on the checked option")
    # Black to white per character: the last, white, is hard to read on white.
    convert(program, "あいう")
    program.keys("ctrl+shift+v")
    window = program.window("frame", "Quorvane プレヴュー")
    # Three units of 28 characters each where the design's form goes.
    check_window(window, preview_window(1, "長さ: 84 文字"))
    page = find(window, "text", "プレヴュー")
    if text_of(page) != "あいう":
        raise Failure("the preview's page reads %r" % text_of(page))
    # On black the first, black, is the one hard to read: the count is the
    # same, and a reader hears nothing new; on a chosen dark grey both ends
    # are, and it hears the new count wherever the focus is.
    announcements = Announcements(program)
    try:
        do_action(find(window, "radio button", "黒(K)"), "Toggle")
        program.wait('"黒(K)" checked, and the focus on it', lambda: "checked" in states_of(
            find(window, "radio button", "黒(K)")) and "checked" not in states_of(
            find(window, "radio button", "白(W)")) and [n.name for n in focused_in(window)] ==
            ["黒(K)"])
        # The chooser from its access key, the focus staying on the group;
        # a colour typed into it.
        program.keys("alt+c")
        chooser = program.window("dialog", "色を選択")
        html = find(chooser, "text", "HTML:")
        do_action(html, "SetFocus")
        program.wait("the chooser's HTML field focused", lambda: "focused" in states_of(html))
        program.keys("ctrl+a")
        xdotool("type", "--delay", "40", "#404040")
        program.wait("the colour typed", lambda: text_of(html) == "#404040")
        program.keys("Return")
        program.gone("dialog", "色を選択")
        announcements.wait("the count on the chosen colour", "背景に対して読みにくい文字: 2")
    finally:
        announcements.close()
    window = program.window("frame", "Quorvane プレヴュー")
    check_window(window, preview_window(2, "長さ: 84 文字", chosen="404040"))
    program.keys("Escape")
    program.gone("frame", "Quorvane プレヴュー")
    back_to_main(program)


def file_dialogs_and_a_warning(program, work):
    log("the file dialogs, and a warning read without its marks")
    program.keys("ctrl+s")
    program.window("dialog", "名前をつけて保存")
    program.keys("Escape")
    program.gone("dialog", "名前をつけて保存")
    back_to_main(program)

    # A long path with Japanese names, to a pipe: the load refuses it.
    folder = os.path.join(work, "ホームページ", "very-long-name-of-a-folder")
    os.makedirs(folder)
    path = os.path.join(folder, "テキスト.txt")
    os.mkfifo(path)
    program.keys("ctrl+r")
    dialog = program.window("dialog", "読み込み")
    [name] = focused_in(dialog)
    name.queryEditableText().setTextContents(path)
    program.wait("the file name typed", lambda: text_of(name) == path)
    program.keys("Return")
    message = "ファイル「%s」を読み込めませんでした。\n通常のファイルではありません。" % path
    alert = program.window("alert", "Quorvane")
    if alert.description != message:
        raise Failure("the warning is described %r, not %r" % (alert.description, message))
    find(alert, "label", message)
    ok = find(alert, "push button", "OK")
    if [n.name for n in focused_in(alert)] != ["OK"]:
        raise Failure("the warning's focus is on %s" % focused_in(alert))
    for node in walk(alert):
        for text in (node.name, node.description):
            if any(mark in text for mark in INVISIBLE_MARKS):
                raise Failure("%s reads the marks: %r" % (describe(node), text))
    do_action(ok, "Press")
    program.gone("alert", "Quorvane")
    back_to_main(program)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: screen_reader.py PROGRAM VERSION")
    path, version = os.path.realpath(sys.argv[1]), sys.argv[2]
    for tool in ("dbus-daemon", "xdotool"):
        if not shutil.which(tool):
            skip("%s is not installed" % tool)
    if not os.access(LAUNCHER, os.X_OK):
        skip("%s is not installed (at-spi2-core)" % LAUNCHER)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as error:
        skip("AT-SPI for Python is not installed (python3-pyatspi): %s" % error)
    if not os.environ.get("DISPLAY"):
        skip("no X display (run under tests/gui/with_openbox.sh)")

    work = tempfile.mkdtemp(prefix="quorvane-screenreader.")
    session = Session(work)
    program = None
    status = 1
    try:
        session.start_bus()
        session.start_accessibility_bus()
        import pyatspi
        # Generous: the program answers slowly on a busy machine, under the
        # sanitizers most of all; every wait is a poll that ends sooner.
        pyatspi.setTimeout(int(STEP_TIMEOUT * 1000), int(STEP_TIMEOUT * 1000))
        session.wait_for_registry()
        program = Program(session, path)

        main_window_and_the_chooser(program)
        mode_dialog(program)
        format_dialog(program)
        gradient(program)
        about_box_and_its_game(program, version)
        help_window(program)
        preview(program)
        file_dialogs_and_a_warning(program, work)

        log("Ctrl+Q")
        program.keys("ctrl+q")
        code = program.ended()
        if code != 0:
            raise Failure("the program ended with status %d" % code)
        log("PASS")
        status = 0
    except Failure as failure:
        log("FAIL: %s" % failure)
    except subprocess.TimeoutExpired:
        log("FAIL: the program did not end after Ctrl+Q")
    finally:
        if status != 0:
            for name in ("program.log", "launcher.log"):
                text = session.output(name)
                if text:
                    print("%s:\n%s" % (name, text), file=sys.stderr)
        session.close()
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
