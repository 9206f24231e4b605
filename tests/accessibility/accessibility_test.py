#!/usr/bin/python3
"""The real setup program as a screen reader reads it through AT-SPI, on a
display and buses of the test's own: at start, with each kind of message box
up and as it goes, and with the folder picker up. It checks the roles and
names of what the reader is shown, which object has the focus, and that a
focus event reached the reader each time the focus moved.

    accessibility_test.py --desktop x11|weston SETUP_PROGRAM PAYLOAD_FOLDER

With --language, the program in that locale (LANG) instead: the boxes'
buttons and the picker's are read in its language, the program's own texts
as they are. (One session a process: AT-SPI stays with the first bus.)

    accessibility_test.py --desktop x11 --language de_DE.UTF-8 SETUP_PROGRAM PAYLOAD_FOLDER

Exits with 77 (skipped) when a program the desktop needs is not installed.
"""

import argparse
import os
import shutil
import sys
import time
import unittest

try:
    from atspi_session import PICKER_TITLE, SETUP_TITLE, Session
except (ImportError, ValueError) as missing:  # python3-gi or the AT-SPI typelib
    print("skipped:", missing)
    sys.exit(77)

WELCOME = (
    "Welcome to ZOR! This program will copy the ZOR executable files into a directory of your choice. "
    "It will then start ZOR itself, which will complete setup."
)
PROMPT = "Enter the directory to which you would like to install."
# The setup dialog's children as a screen reader lists them: the edit is
# named by the static text before it in the template; its text is its value.
SETUP_DIALOG_CHILDREN = [
    ("label", WELCOME),
    ("text", WELCOME),
    ("label", PROMPT),
    ("push button", "Continue"),
    ("push button", "Cancel"),
    ("push button", "Browse..."),
]
CANCEL_QUESTION = "Are you sure you wish to cancel ZOR Setup?"
CREATE_QUESTION = "Specified directory does not exist! Would you like to create it?"
CREATE_FAILED = (
    "Setup was unable to create the specified directory! Please make sure it is a valid path and that you "
    "have the appropriate permissions."
)
# A folder whose parent does not exist: setup asks to create it, and fails.
UNCREATABLE = "C:\\Missing\\Deeper\\"

# The toolkit's words as a screen reader reads them (no mnemonic marks), in
# the locales the --language run knows: the question boxes' Yes and No, the
# error box's OK, the folder picker's Cancel.
PLATFORM_WORDS = {
    "de_DE.UTF-8": ("Ja", "Nein", "OK", "Abbrechen"),
    "fr_FR.UTF-8": ("Oui", "Non", "OK", "Annuler"),
    "es_ES.UTF-8": ("Sí", "No", "Aceptar", "Cancelar"),
}

ARGS = None


def described(nodes):
    return [(n.role, n.name) for n in nodes]


class ScreenReaderTest(unittest.TestCase):
    def test_setup_from_start_through_each_kind_of_box(self):
        if ARGS.language:
            self.skipTest("the --language run")
        with Session(ARGS.desktop, ARGS.setup_program, ARGS.payload_folder) as session:
            self.session = session
            since = time.monotonic()
            tree = session.wait_for(
                lambda tree: len(tree.children) == 2 and tree.find(role="text"), what="the backdrop and the dialog"
            )
            self.assertEqual(
                sorted(described(tree.children)), [("dialog", SETUP_TITLE), ("frame", SETUP_TITLE)], tree.dump()
            )
            dialog = tree.find(role="dialog", name=SETUP_TITLE)[0]
            self.assertEqual(described(dialog.children), SETUP_DIALOG_CHILDREN, tree.dump())
            self.assertEqual(dialog.find(role="text")[0].value, "C:\\Program Files\\ZOR\\")
            self.expect_dialog_focused(since, "at start")

            # Cancel asks; No leaves the dialog as it was, with the focus back
            # in its edit.
            since = session.mark()
            session.press(dialog.find(role="push button", name="Cancel")[0])
            since = self.box_is_up(CANCEL_QUESTION, ["Yes", "No"], "Yes", since, press="No")
            self.expect_dialog_focused(since, "after No")

            # The folder picker is the toolkit's own dialog, with the focus in it.
            since = session.mark()
            session.press(self.dialog().find(role="push button", name="Browse...")[0])
            tree = session.wait_for(lambda tree: tree.find(name=PICKER_TITLE), what="the folder picker")
            picker = tree.find(name=PICKER_TITLE)[0]
            self.assertIn(picker, tree.children)
            self.assertEqual(picker.role, "dialog")
            tree = session.wait_for(
                lambda tree: any("focused" in n.states for n in tree.find(name=PICKER_TITLE)[0].walk()),
                what="the focus in the picker",
            )
            focused = [n for n in tree.find(name=PICKER_TITLE)[0].walk() if "focused" in n.states]
            self.assertTrue(
                session.wait_for_focus_event(focused[-1].role, focused[-1].name, since),
                f"no focus event for {focused[-1].role} {focused[-1].name!r}: {session.focus_events_since(since)}",
            )
            since = session.mark()
            session.press(picker.find(role="push button", name="Cancel")[0])
            session.wait_for(lambda tree: not tree.find(name=PICKER_TITLE), what="the picker to go")
            self.expect_dialog_focused(since, "after the picker")

            # Continue on a folder that cannot be made: the create question,
            # then, on Yes, the error box; OK ends setup.
            session.set_text(self.dialog().find(role="text")[0], UNCREATABLE)
            since = session.mark()
            session.press(self.dialog().find(role="push button", name="Continue")[0])
            since = self.box_is_up(CREATE_QUESTION, ["Yes", "No"], "Yes", since, press="Yes")
            self.box_is_up(CREATE_FAILED, ["OK"], "OK", since, press="OK")
            self.assertEqual(session.wait_for_exit(), 0, session.log("setup.log"))
            self.assertFalse(os.path.exists(os.path.join(session.drive, "Missing")))

    def test_the_platforms_words_in_the_users_language(self):
        """The dialog as it is; the cancel question's and the create
        question's buttons, the error box's and the picker's Cancel in the
        locale's language; the texts and titles the program's."""
        if not ARGS.language:
            self.skipTest("no --language")
        yes, no, ok, cancel = PLATFORM_WORDS[ARGS.language]
        with Session(
            ARGS.desktop, ARGS.setup_program, ARGS.payload_folder, program_env={"LANG": ARGS.language}
        ) as session:
            self.session = session
            tree = session.wait_for(
                lambda tree: len(tree.children) == 2 and tree.find(role="text"), what="the backdrop and the dialog"
            )
            dialog = tree.find(role="dialog", name=SETUP_TITLE)[0]
            self.assertEqual(described(dialog.children), SETUP_DIALOG_CHILDREN, tree.dump())

            since = session.mark()
            session.press(dialog.find(role="push button", name="Cancel")[0])
            since = self.box_is_up(CANCEL_QUESTION, [yes, no], yes, since, press=no)
            self.expect_dialog_focused(since, "after " + no)

            session.press(self.dialog().find(role="push button", name="Browse...")[0])
            tree = session.wait_for(lambda tree: tree.find(name=PICKER_TITLE), what="the folder picker")
            picker = tree.find(name=PICKER_TITLE)[0]
            self.assertEqual(picker.role, "dialog")
            buttons = [b.name for b in picker.find(role="push button")]
            self.assertIn(cancel, buttons, picker.dump())
            self.assertNotIn("Cancel", buttons, picker.dump())
            session.press(picker.find(role="push button", name=cancel)[0])
            session.wait_for(lambda tree: not tree.find(name=PICKER_TITLE), what="the picker to go")

            session.set_text(self.dialog().find(role="text")[0], UNCREATABLE)
            since = session.mark()
            session.press(self.dialog().find(role="push button", name="Continue")[0])
            since = self.box_is_up(CREATE_QUESTION, [yes, no], yes, since, press=yes)
            self.box_is_up(CREATE_FAILED, [ok], ok, since, press=ok)
            self.assertEqual(session.wait_for_exit(), 0, session.log("setup.log"))

    # -- steps -----------------------------------------------------------------

    def dialog(self):
        tree = self.session.tree()
        dialogs = tree.find(role="dialog", name=SETUP_TITLE)
        self.assertEqual(len(dialogs), 1, tree.dump())
        return dialogs[0]

    def expect_dialog_focused(self, since, moment):
        """The dialog is the active window with the focus in its edit, and
        the reader heard of it."""

        def settled(tree):
            dialogs = tree.find(role="dialog", name=SETUP_TITLE)
            return (
                len(tree.children) == 2
                and len(dialogs) == 1
                and "active" in dialogs[0].states
                and any("focused" in n.states for n in dialogs[0].find(role="text"))
            )

        # The tree is read a call at a time: it is checked once it holds
        # still in the state looked for.
        tree = self.session.wait_for(settled, what=f"the dialog active with the focus in its edit {moment}")
        focused = [n for n in tree.walk() if "focused" in n.states]
        self.assertEqual(described(focused), [("text", WELCOME)], f"{moment}:\n{tree.dump()}")
        self.assertTrue(
            self.session.wait_for_focus_event("text", WELCOME, since),
            f"{moment}: no focus event for the edit; events: {self.session.focus_events_since(since)}",
        )

    def box_is_up(self, text, buttons, default, since, press):
        """A message box of that text is the active window, an alert named
        by its caption, with its buttons and the focus on the default one,
        and the reader heard of it. Presses `press` and returns the moment
        before."""

        def boxes(tree):
            return [b for b in tree.children if b.role == "alert" and b.find(role="label", name=text)]

        def settled(tree):
            found = boxes(tree)
            return (
                len(found) == 1
                and "active" in found[0].states
                and any("focused" in n.states for n in found[0].find(role="push button"))
            )

        tree = self.session.wait_for(settled, what=f"the box {text!r} active with a focused button")
        box = boxes(tree)[0]
        self.assertEqual(box.name, SETUP_TITLE, tree.dump())
        self.assertEqual([b.name for b in box.find(role="push button")], buttons, box.dump())
        focused = [n for n in tree.walk() if "focused" in n.states and n.role == "push button"]
        self.assertEqual(described(focused), [("push button", default)], tree.dump())
        self.assertTrue(
            self.session.wait_for_focus_event("push button", default, since),
            f"no focus event for {default}: {self.session.focus_events_since(since)}",
        )
        since = self.session.mark()
        self.session.press(box.find(role="push button", name=press)[0])
        return since


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--desktop", default="x11", choices=("x11", "weston"))
    parser.add_argument("--language", choices=sorted(PLATFORM_WORDS), help="the locale (LANG) to run setup in")
    parser.add_argument("setup_program")
    parser.add_argument("payload_folder")
    ARGS, rest = parser.parse_known_args()
    needed = ["Xvfb", "dbus-daemon"] + (["weston"] if ARGS.desktop == "weston" else [])
    missing = [program for program in needed if shutil.which(program) is None]
    if missing:
        print("skipped: not installed:", ", ".join(missing))
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
