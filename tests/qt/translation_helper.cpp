// Shows what the Qt host shows in the language its environment names, on
// Qt's offscreen platform, and prints, a line each, what the user sees and
// what a screen reader reads (a control's accessible name):
//
//   dialog: the setup dialog's control texts, '|' between them
//   edit menu: the first and last items of the edit's context menu
//   create question: the buttons / their names / the text / the caption /
//                    the answer to Alt and the Yes button's mnemonic
//   cancel question: the same, answered with the No button's mnemonic alone
//   ok box: the button / its name / the text / the caption
//   picker: the title / the cancel button / its name / the "look in" and
//           the "directory" labels
//   direction: the application's layout direction and the box's
//
// It makes three applications one after the other (as a test may), each
// showing all of it, each starting with another of the edit's menu, a box
// and the picker, so that each of them is seen to load the translation; a
// line "round N" starts each.
#include "res/resource.h"
#include "src/platform/qt/test_access.h"
#include "src/platform/win32.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kCreateQuestion = "Specified directory does not exist! Would you like to create it?";
constexpr const char *kCancelQuestion = "Are you sure you wish to cancel ZOR Setup?";

QString NameOf(QObject *object)
{
    QAccessibleInterface *accessible = object == nullptr ? nullptr : QAccessible::queryAccessibleInterface(object);
    return accessible == nullptr ? QStringLiteral("(none)") : accessible->text(QAccessible::Name);
}

QString Direction(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? QStringLiteral("right to left") : QStringLiteral("left to right");
}

// Calls `act` with the application's modal widget once it has the keyboard
// (or after 5 s), from the event loop that the modal widget runs.
void WhenModal(std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, act = std::move(act)] {
        QWidget *modal = QApplication::activeModalWidget();
        bool ready = modal != nullptr && QGuiApplication::focusWindow() == modal->windowHandle();
        if (!ready && started->elapsed() < 5000)
            return;
        poll->stop();
        poll->deleteLater();
        if (modal != nullptr)
            act(modal);
    });
    poll->start(10);
}

// Types the character after the mnemonic mark of a button's text (which
// may be no Latin letter), with `modifiers`.
void PressMnemonic(QWidget *target, const QString &text, Qt::KeyboardModifiers modifiers)
{
    qsizetype mark = text.indexOf(QLatin1Char('&'));
    if (mark < 0 || mark + 1 >= text.size())
        return;
    const QChar character = text.at(mark + 1);
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(character.toUpper().unicode()),
                        QString(character), modifiers);
}

const char *AnswerName(int answer)
{
    switch (answer) {
    case IDYES:
        return "yes";
    case IDNO:
        return "no";
    case IDOK:
        return "ok";
    case IDCANCEL:
        return "cancel";
    default:
        return "other";
    }
}

INT_PTR CALLBACK SetupDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Round {
  public:
    Round()
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = OwnerProc;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = "Translation Owner";
        RegisterClassExA(&windowClass);
        owner_ = CreateWindowExA(0, "Translation Owner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ShowWindow(owner_, SW_SHOW);
        dialog_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_SETUP), owner_, SetupDialogProc, 0);
    }

    // Shows everything, `first` first, and prints the lines in their order.
    void Run(int first)
    {
        const std::vector<std::function<void()>> steps = {[this] { EditMenu(); },
                                                          [this] { Questions(); },
                                                          [this] { Picker(); }};
        for (std::size_t i = 0; i < steps.size(); ++i)
            steps[(static_cast<std::size_t>(first) + i) % steps.size()]();
        DialogTexts();
        for (const char *key : {"dialog", "edit menu", "create question", "cancel question", "ok box", "picker",
                                "direction"})
            std::printf("%s: %s\n", key, lines_[key].toUtf8().constData());
    }

  private:
    void DialogTexts()
    {
        QStringList texts;
        for (int id : {IDC_WELCOME_TEXT, IDC_PROMPT_TEXT, IDC_CONTINUE, IDC_CANCEL_SETUP, IDC_BROWSE}) {
            QWidget *control = zor::host::test::WidgetOf(GetDlgItem(dialog_, id));
            QString text = control == nullptr ? QStringLiteral("(none)") : control->property("text").toString();
            texts << text + QStringLiteral(" (") + NameOf(control) + QStringLiteral(")");
        }
        lines_["dialog"] = texts.join(QLatin1Char('|'));
    }

    void EditMenu()
    {
        QWidget *edit = zor::host::test::WidgetOf(GetDlgItem(dialog_, IDC_INSTALL_PATH));
        if (edit == nullptr)
            return;
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(edit, &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            lines_["edit menu"] = QStringLiteral("(no menu)");
            return;
        }
        QStringList items;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                items << action->text().section(QLatin1Char('\t'), 0, 0);
        }
        lines_["edit menu"] = items.value(0) + QLatin1Char('|') + items.value(items.size() - 1);
        menu->close();
    }

    // Answers the question box by its buttons' mnemonics: with Alt for Yes,
    // alone for No. Should a key do nothing, the other button is pressed a
    // while later, so that the answer shows it.
    QString Question(const char *text, UINT style, bool yes)
    {
        QString seen;
        WhenModal([&seen, yes](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box == nullptr)
                return;
            QAbstractButton *yesButton = box->button(QMessageBox::Yes);
            QAbstractButton *noButton = box->button(QMessageBox::No);
            if (yesButton == nullptr || noButton == nullptr)
                return;
            seen = yesButton->text() + QLatin1Char('|') + noButton->text() + QStringLiteral(" / ") +
                   NameOf(yesButton) + QLatin1Char('|') + NameOf(noButton) + QStringLiteral(" / ") + box->text() +
                   QStringLiteral(" / ") + box->windowTitle();
            QAbstractButton *other = yes ? noButton : yesButton;
            QTimer::singleShot(3000, other, [other] { other->click(); });
            if (yes)
                PressMnemonic(box, yesButton->text(), Qt::AltModifier);
            else
                PressMnemonic(box, noButton->text(), Qt::NoModifier);
        });
        int answer = MessageBoxA(dialog_, text, "ZOR Setup", style);
        return seen + QStringLiteral(" / ") + QString::fromLatin1(AnswerName(answer));
    }

    void Questions()
    {
        QString boxDirection;
        WhenModal([&boxDirection](QWidget *modal) { boxDirection = Direction(modal->layoutDirection()); });
        lines_["create question"] = Question(kCreateQuestion, MB_YESNO | MB_ICONQUESTION, true);
        lines_["cancel question"] = Question(kCancelQuestion, MB_YESNO | MB_ICONEXCLAMATION, false);
        lines_["direction"] = Direction(QGuiApplication::layoutDirection()) + QStringLiteral(", box ") + boxDirection;

        // Words the toolkit's translations know, as the program's text and
        // caption: shown as they are.
        QString seen;
        WhenModal([&seen](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box == nullptr || box->buttons().size() != 1)
                return;
            QAbstractButton *ok = box->buttons().front();
            seen = ok->text() + QStringLiteral(" / ") + NameOf(ok) + QStringLiteral(" / ") + box->text() +
                   QStringLiteral(" / ") + box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        int answer = MessageBoxA(dialog_, "Cancel", "OK", MB_OK);
        lines_["ok box"] = seen + QStringLiteral(" / ") + QString::fromLatin1(AnswerName(answer));
    }

    void Picker()
    {
        QString seen;
        WhenModal([&seen](QWidget *modal) {
            auto *picker = qobject_cast<QFileDialog *>(modal);
            auto *buttons = picker == nullptr ? nullptr : picker->findChild<QDialogButtonBox *>();
            if (buttons == nullptr)
                return;
            QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
            auto *lookIn = picker->findChild<QLabel *>(QStringLiteral("lookInLabel"));
            auto *fileName = picker->findChild<QLabel *>(QStringLiteral("fileNameLabel"));
            if (cancel == nullptr || lookIn == nullptr || fileName == nullptr)
                return;
            seen = picker->windowTitle() + QStringLiteral(" / ") + cancel->text() + QStringLiteral(" / ") +
                   NameOf(cancel) + QStringLiteral(" / ") + lookIn->text() + QStringLiteral(" / ") +
                   fileName->text();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        BROWSEINFOA request{};
        request.hwndOwner = dialog_;
        // The folder dialog's own caption for a folder, as the program's title.
        request.lpszTitle = "Find Directory";
        request.ulFlags = BIF_RETURNONLYFSDIRS;
        PIDLIST_ABSOLUTE picked = SHBrowseForFolderA(&request);
        lines_["picker"] = seen + (picked == nullptr ? QStringLiteral(" / cancelled") : QStringLiteral(" / picked"));
        CoTaskMemFree(picked);
    }

    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    std::map<std::string, QString> lines_;
};

} // namespace

// Passes on what Qt says, but the offscreen platform's notes on what it
// cannot do (raise a window, grab the keyboard, ...).
void Messages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (!message.startsWith(QStringLiteral("This plugin does not support")))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Messages);
    for (int round = 0; round < 3; ++round) {
        QApplication application(argc, argv);
        std::printf("round %d\n", round + 1);
        {
            Round shown;
            shown.Run(round);
        }
        zor::host::test::ResetHost();
    }
    std::fflush(stdout);
    return 0;
}
