#include "ui/app/mnemonics.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

namespace z9::qt {

namespace {

// Where the mnemonic goes in `text`: a free letter at a word start first, then anywhere; -1
// when every letter is taken.
qsizetype FreeLetter(const QString& text, const QSet<QChar>& taken) {
    for (const bool wordStart : {true, false}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const bool starts = i == 0 || !text[i - 1].isLetterOrNumber();
            // The underline of a J runs into its descender, where nobody sees it.
            const bool visible = c.toLower() != 'j';
            if (c.isLetterOrNumber() && visible && (starts || !wordStart) &&
                !taken.contains(c.toLower())) {
                return i;
            }
        }
    }
    return -1;
}

}  // namespace

QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        if (text[i + 1] != '&') {
            return text[i + 1].toLower();
        }
        ++i;  // "&&": a literal ampersand
    }
    return {};
}

void GiveButtonsMnemonics(QWidget& dialog) {
    const QList<QAbstractButton*> buttons = dialog.findChildren<QAbstractButton*>();
    QSet<QChar> taken;
    for (const QAbstractButton* button : buttons) {
        if (const QChar letter = MnemonicOf(button->text()); !letter.isNull()) {
            taken.insert(letter);
        }
    }
    for (QAbstractButton* button : buttons) {
        QString text = button->text();
        if (text.isEmpty() || !MnemonicOf(text).isNull()) {
            continue;
        }
        const qsizetype at = FreeLetter(text, taken);
        if (at < 0) {
            continue;
        }
        taken.insert(text[at].toLower());
        button->setText(text.insert(at, '&'));
    }
}

}  // namespace z9::qt
