/*
 * Makes the Help menu and fills its pages. Show builds a page's window at its first use, keeps it
 * in windows_ and from then on only brings it forward. The legend comes in two halves that must
 * agree: SampleImage draws the cells, which Show registers as document resources, and LegendHtml
 * refers to them by number.
 */
#include "ui/app/help_commands.h"

#include <qdrawutil.h>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "core/panel/colours.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/mnemonics.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

namespace {

// AboutHtml looks for this text again after HTML escaping, so it must hold no character that
// escaping changes, such as an ampersand.
constexpr char QtReleases[] = "https://download.qt.io/official_releases/qt/";

// A sample cell of the legend as the panel draws it, 64 x 20 pixels.
enum class Sample { Editable, Shown, Heading, Greyed, Changed, Hover, Found };

QImage SampleImage(Sample sample, const QPalette& palette) {
    QImage image(64, 20, QImage::Format_RGB32);
    image.fill(PanelColour(colour::PanelBack, palette));
    QPainter painter(&image);
    // Leaves 4 pixels free at the sides and 3 above and below, for the frames drawn outside the
    // cell. Hover's frame reaches out by 3 and so just fits: 3 + 14 + 3 = 20.
    const QRect cell(4, 3, 56, 14);
    // Shown keeps both defaults. Changed, Hover and Found are marks on an editable cell, so they
    // take its background.
    std::uint32_t back = colour::PanelBack;
    std::uint32_t text = colour::Text;
    if (sample == Sample::Editable || sample == Sample::Changed || sample == Sample::Hover ||
        sample == Sample::Found) {
        back = colour::EditableBack;
    } else if (sample == Sample::Heading) {
        back = colour::InverseBack;
        text = colour::InverseText;
    } else if (sample == Sample::Greyed) {
        text = colour::GreyText;
    }
    painter.fillRect(cell, PanelColour(back, palette));
    painter.setPen(PanelColour(colour::Text, palette));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 1 is taken
    // off to keep the border inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    if (sample == Sample::Changed) {
        // The double blue frame just outside the cell.
        painter.setPen(PanelColour(colour::ModifiedMark, palette));
        // Two frames one pixel wide, side by side: this one runs two pixels outside the cell, the
        // next one pixel outside. Together they look like one thick line.
        painter.drawRect(cell.adjusted(-2, -2, 1, 1));
        painter.drawRect(cell.adjusted(-1, -1, 0, 0));
    } else if (sample == Sample::Hover) {
        qDrawWinPanel(&painter, cell.adjusted(-3, -3, 3, 3), palette, false);
    } else if (sample == Sample::Found) {
        // Find's frame, two pixels just outside the cell as the panel draws it.
        painter.setPen(QPen(PanelColour(colour::FindMark, palette), 2));
        painter.drawRect(cell.adjusted(-2, -2, 1, 1));
    }
    // Set again, because the border and the marks have changed the pen since the text colour was
    // chosen.
    painter.setPen(PanelColour(text, palette));
    painter.drawText(cell, Qt::AlignCenter, Text(TextLegendSample));
    return image;
}

// The texts are plain, so they are escaped before they go between tags; otherwise a "<" or "&" in
// them would be read as HTML.
QString Escaped(TextId id) {
    return Text(id).toHtmlEscaped();
}

}  // namespace

HelpWindow::HelpWindow(QWidget* owner, const QString& name)
    : QDialog(owner, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName(name);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(Text(TextButtonClose), QDialogButtonBox::RejectRole);
    // Connected to the button itself, since nothing here listens to the button box's own rejected
    // signal.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Comes last, when the Close button is already in the dialog.
    GiveButtonsMnemonics(*this);
}

HelpCommands::HelpCommands(CMainFrame& frame) : CommandSet(frame) {}

void HelpCommands::AddHelpMenu(QMenuBar& bar) {
    QMenu* help = bar.addMenu(Text(TextMenuHelp));
    help->addAction(Text(TextMenuGuide), QKeySequence(Qt::Key_F1), this,
                    [this] { Show(Page::Guide); });
    help->addAction(Text(TextMenuKeys), this, [this] { Show(Page::Keys); });
    help->addAction(Text(TextMenuLegend), this, [this] { Show(Page::Legend); });
    help->addSeparator();
    help->addAction(Text(TextMenuAbout), this, [this] { Show(Page::About); });
}

// Pictures are named by the enum's value: Shown is 1, so its line asks for "sample:1". They appear
// only in a document that has been given these resources, as Show does before it sets the text.
QString HelpCommands::LegendHtml() {
    QString html = QStringLiteral("<p>") + Escaped(TextLegendIntro) + QStringLiteral("</p><table>");
    const std::pair<Sample, TextId> lines[] = {
        {Sample::Editable, TextLegendEditable}, {Sample::Shown, TextLegendShown},
        {Sample::Heading, TextLegendHeading},   {Sample::Greyed, TextLegendGreyed},
        {Sample::Changed, TextLegendChanged},   {Sample::Hover, TextLegendHover},
        {Sample::Found, TextLegendFound}};
    for (const auto& [sample, text] : lines) {
        html += QStringLiteral("<tr><td><img src=\"sample:%1\"></td><td>%2</td></tr>")
                    .arg(static_cast<int>(sample))
                    .arg(Escaped(text));
    }
    return html + QStringLiteral("</table>");
}

// Gives two Qt versions: the one compiled against (QT_VERSION_STR) and the one running (qVersion).
// The link is put in after escaping, because its tags would otherwise show as text. Its single
// argument fills both places, target and label.
QString HelpCommands::AboutHtml() {
    const QString version = QString::fromStdString(ProgramVersion());
    const QByteArray releases(QtReleases);
    return QStringLiteral("<h2>Z9Tool</h2><p>") +
           Format(TextAboutVersion, Utf8(version).constData(), QT_VERSION_STR, qVersion())
               .toHtmlEscaped() +
           QStringLiteral("</p><p>") + Escaped(TextAboutLicence) + QStringLiteral("</p><p>") +
           Escaped(TextAboutQtLicence) + QStringLiteral("</p><p>") +
           Format(TextAboutQtSource, releases.constData())
               .toHtmlEscaped()
               .replace(
                   QString::fromLatin1(releases),
                   QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(releases))) +
           QStringLiteral("</p>");
}

void HelpCommands::Show(Page page) {
    // A reference to the slot, so that the assignment below stores the new window for later calls.
    HelpWindow*& window = windows_[static_cast<int>(page)];
    // Closing only hides the window and the frame owns it, so the pointer stays good and the page
    // is filled once.
    if (window == nullptr) {
        // Both arrays follow the order of Page: About is 3 and takes the fourth entry. A new page
        // needs an entry in each, a case below and a larger windows_.
        static constexpr const char* Names[] = {"helpGuide", "helpKeys", "helpLegend", "about"};
        static constexpr TextId Titles[] = {TextGuideTitle, TextKeysTitle, TextLegendTitle,
                                            TextAboutTitle};
        window = new HelpWindow(&frame_, QString::fromLatin1(Names[static_cast<int>(page)]));
        window->setWindowTitle(Text(Titles[static_cast<int>(page)]));
        QTextBrowser& browser = *window->Browser();
        switch (page) {
            case Page::Guide:
                browser.setMarkdown(Text(TextGuide));
                window->resize(640, 560);
                break;
            case Page::Keys:
                browser.setMarkdown(Text(TextKeys));
                window->resize(620, 520);
                break;
            case Page::Legend:
                // Found must stay the last enumerator, or later samples would get no picture. The
                // resources are added before setHtml, so the pictures can be found when the text
                // is laid out.
                for (int sample = 0; sample <= static_cast<int>(Sample::Found); ++sample) {
                    browser.document()->addResource(
                        QTextDocument::ImageResource, QUrl(QStringLiteral("sample:%1").arg(sample)),
                        SampleImage(static_cast<Sample>(sample), browser.palette()));
                }
                browser.setHtml(LegendHtml());
                window->resize(620, 360);
                break;
            case Page::About:
                browser.setHtml(AboutHtml());
                window->resize(540, 260);
                break;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace z9::qt
