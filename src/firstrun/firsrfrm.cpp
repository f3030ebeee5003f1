#include "firstrun/firsrfrm.h"

#include <QLabel>
#include <QPushButton>

#include "options/options.h"
#include "options/system_modal_box.h"
#include "platform/window/focus_mark.h"
#include "platform/window/text_block_label.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/window_placement.h"
#include "startup/main_window_members.h"
#include "startup/module1.h"
#include "startup/rules/startup_rules.h"
#include "subscriptions/tv_dat.h"

Firsrfrm::Firsrfrm(MainWindowMembers& main)
    // A sizeable window without a system menu, hence without a close button;
    // Esc and the desktop's close keystroke still close it (choosing nothing).
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), main_(main) {
    setWindowTitle(QStringLiteral("你好，请进行选择"));
    setFont(songtiFont());
    resize(twips(5865), twips(2955));

    Label1 = new TextBlockLabel(this);
    Label1->setGeometry(twipsRect(360, 240, 5175, 1695));
    Label1->setFont(songtiFont(10.5));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The paragraphs are longer than the label is wide, so they wrap at the
    // label's edge. CR LF breaks the lines like a plain LF does.
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);

    Command1 = new QPushButton(QStringLiteral("现在设置节目"), this);
    Command1->setGeometry(twipsRect(840, 2280, 1575, 495));
    Command2 = new QPushButton(QStringLiteral("采用默认"), this);
    Command2->setGeometry(twipsRect(3600, 2280, 1215, 495));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    FocusMark::follow(this);

    Form_Load();
}

Firsrfrm::~Firsrfrm() = default;

void Firsrfrm::showModal(MainWindowMembers& main) {
    Firsrfrm window(main);
    window.exec();
}

void Firsrfrm::Form_Load() {
    const QString lineBreak = QStringLiteral("\r\n");
    Label1->setText(
        QStringLiteral("您好，尊敬的用户：") + lineBreak + lineBreak +
        QStringLiteral("　　这是你第一次运行该软件，请选择是否订阅自己喜爱的电视节目。") +
        lineBreak +
        QStringLiteral(
            "　　默认值是从数据库下载所有节目列表。你也可以选择只显示在主窗体的节目列表。") +
        lineBreak +
        QStringLiteral(
            "　　当然，以后您也可以通过软件的选项窗口选择是全部订阅还是只订阅自己喜欢的节目。"));
    // Where the face lays the lines out taller than the label leaves room for,
    // the greeting takes the empty room above the buttons rather than lose its
    // last paragraph; where even that is not enough (a sans face), the window
    // grows and the buttons move down with its bottom edge.
    const QSize wanted = growLabelToText(Label1, QRect(0, 0, width(), Command1->y() - 4));
    const int missing = wanted.height() - Label1->height();
    if (missing > 0) {
        Label1->resize(Label1->width(), wanted.height());
        for (QWidget* button : {Command1, Command2})
            button->move(button->pos() + QPoint(0, missing));
        resize(width(), height() + missing);
    }
    centreOnScreen(this);
}

void Firsrfrm::showEvent(QShowEvent* event) {
    // A sizeable border and no boxes: no close box, since the window asks for
    // a choice (Esc still closes it, choosing nothing).
    offerOnlyWindowCommands(this, {.resize = true});
    QDialog::showEvent(event);
}

void Firsrfrm::Command2_Click() {
    // A file that cannot be written (a read-only folder, a folder or a device
    // in its place) is reported as Save reports it. The choice still holds for
    // this run: the window closes and the catalogue loads; the next start
    // greets the user again.
    const WriteResult written = writeEveryChannel(subscriptionFilePath(Module1::DataDir));
    if (!written.ok) showSaveFailureBox(this, written.errorNumber, written.description);
    accept();
    main_.InitList();
}

void Firsrfrm::Command1_Click() {
    accept();
    main_.InitList();
    Options::showModal(main_, nullptr);
}
