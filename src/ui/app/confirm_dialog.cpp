#include "ui/app/confirm_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/model/texts.h"
#include "ui/app/mnemonics.h"

namespace z9::qt {

std::vector<bool> Confirmation::Ticked() const {
    std::vector<bool> ticked;
    for (const ConfirmChoice& choice : choices) {
        ticked.push_back(choice.checked);
    }
    return ticked;
}

namespace {

// The choices with a check box each, their details below them; `changed` runs on every tick.
QTreeWidget* ChoiceTree(const Confirmation& confirmation, QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("choices"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(false);
    tree->setMinimumSize(420, 160);
    bool details = false;
    for (const ConfirmChoice& choice : confirmation.choices) {
        auto* item = new QTreeWidgetItem(tree, QStringList{choice.text});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, choice.checked ? Qt::Checked : Qt::Unchecked);
        for (const QString& line : choice.details) {
            auto* detail = new QTreeWidgetItem(item, QStringList{line});
            detail->setFlags(Qt::ItemIsEnabled);
            details = true;
        }
    }
    if (details) {
        tree->setRootIsDecorated(true);
        tree->expandAll();
    }
    return tree;
}

}  // namespace

bool AskConfirmation(Confirmation& confirmation, QWidget* owner) {
    QDialog dialog(owner);
    dialog.setWindowTitle(confirmation.caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(confirmation.text, &dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    QTreeWidget* choices = nullptr;
    QPlainTextEdit* added = nullptr;
    QLabel* addedLabel = nullptr;
    if (!confirmation.choices.empty()) {
        choices = ChoiceTree(confirmation, &dialog);
        layout->addWidget(choices, 1);
        auto* hint = new QLabel(QString::fromStdString(LoadText(TextOnlyTicked)), &dialog);
        layout->addWidget(hint);
        if (confirmation.addedByRules) {
            addedLabel = new QLabel(QString::fromStdString(LoadText(TextRulesAdd)), &dialog);
            added = new QPlainTextEdit(&dialog);
            added->setObjectName(QStringLiteral("added"));
            added->setReadOnly(true);
            added->setTabChangesFocus(true);
            added->setLineWrapMode(QPlainTextEdit::NoWrap);
            added->setMaximumHeight(90);
            layout->addWidget(addedLabel);
            layout->addWidget(added);
        }
    } else if (!confirmation.list.isEmpty()) {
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
    if (choices != nullptr) {
        // Follows the ticks: what the rules add, and nothing to go ahead with when none is.
        const auto update = [&confirmation, choices, added, addedLabel, go] {
            bool any = false;
            for (int i = 0; i < choices->topLevelItemCount(); ++i) {
                const bool ticked = choices->topLevelItem(i)->checkState(0) == Qt::Checked;
                confirmation.choices[static_cast<std::size_t>(i)].checked = ticked;
                any = any || ticked;
            }
            go->setEnabled(any);
            if (added != nullptr) {
                confirmation.added = confirmation.addedByRules(confirmation.Ticked());
                added->setPlainText(confirmation.added.join('\n'));
                added->setVisible(!confirmation.added.isEmpty());
                addedLabel->setVisible(!confirmation.added.isEmpty());
            }
        };
        update();
        QObject::connect(choices, &QTreeWidget::itemChanged, &dialog, update);
    }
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
