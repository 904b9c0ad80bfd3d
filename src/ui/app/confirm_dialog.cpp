#include "ui/app/confirm_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/texts.h"
#include "ui/app/mnemonics.h"

namespace z9::qt {

bool AskConfirmation(Confirmation& confirmation, QWidget* owner) {
    QDialog dialog(owner);
    dialog.setWindowTitle(confirmation.caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(confirmation.text, &dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    if (!confirmation.list.isEmpty()) {
        auto* list = new QPlainTextEdit(confirmation.list.join('\n'), &dialog);
        list->setObjectName(QStringLiteral("changes"));
        list->setReadOnly(true);
        list->setTabChangesFocus(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setMinimumSize(420, 160);
        layout->addWidget(list, 1);
    }
    if (!confirmation.note.isEmpty()) {
        auto* note = new QLabel(confirmation.note, &dialog);
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        layout->addWidget(note);
    }
    QCheckBox* option = nullptr;
    if (!confirmation.option.isEmpty()) {
        option = new QCheckBox(confirmation.option, &dialog);
        option->setChecked(confirmation.optionChecked);
        layout->addWidget(option);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* go = buttons->addButton(confirmation.accept, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString::fromStdString(LoadText(TextButtonCancel)),
                                             QDialogButtonBox::RejectRole);
    // Overwriting the unit is never what Enter does by accident.
    cancel->setDefault(true);
    cancel->setFocus();
    go->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    GiveButtonsMnemonics(dialog);
    dialog.setMinimumWidth(460);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (option != nullptr) {
        confirmation.optionChecked = option->isChecked();
    }
    return accepted;
}

}  // namespace z9::qt
