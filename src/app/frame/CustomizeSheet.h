#pragma once
// The customise sheet of the command bars: which toolbars show, which commands and menus they
// hold, the commands' shortcuts and the bar options. Every change applies at once; the sheet's
// owner stores them when it closes.
#include <QDialog>
#include <QList>

class QAction;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;

namespace vidlark::frame {

class CommandBarsCustomizer;

class CustomizeSheet : public QDialog {
public:
    CustomizeSheet(CommandBarsCustomizer& bars, QWidget* parent);

private:
    QWidget* ToolbarsPage();
    QWidget* CommandsPage();
    QWidget* KeyboardPage();
    QWidget* OptionsPage();

    QToolBar* SelectedToolbar() const;
    QWidget* Target() const;
    QAction* SelectedContent() const;
    QAction* SelectedKeyCommand() const;

    void FillToolbars();
    void UpdateToolbarButtons();
    void FillCommands();
    void FillTargets();
    void FillContents();
    void UpdateContentButtons();
    void AddSelected();
    void FillKeyCommands();
    void FillKeys();
    void UpdateAssignedTo();

    CommandBarsCustomizer& bars_;
    // Toolbars
    QListWidget* toolbars_ = nullptr;
    QLineEdit* toolbarName_ = nullptr;
    QPushButton* renameToolbar_ = nullptr;
    QPushButton* deleteToolbar_ = nullptr;
    QPushButton* resetToolbar_ = nullptr;
    // Commands
    QListWidget* categories_ = nullptr;
    QListWidget* commands_ = nullptr;
    QComboBox* target_ = nullptr;
    QListWidget* contents_ = nullptr;
    QPushButton* addItem_ = nullptr;
    QPushButton* removeItem_ = nullptr;
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QLineEdit* menuName_ = nullptr;
    // Keyboard
    QComboBox* keyCategory_ = nullptr;
    QListWidget* keyCommands_ = nullptr;
    QListWidget* currentKeys_ = nullptr;
    QKeySequenceEdit* newKey_ = nullptr;
    QLabel* assignedTo_ = nullptr;
    QPushButton* assign_ = nullptr;
    QPushButton* removeKey_ = nullptr;
    bool filling_ = false;
};

}  // namespace vidlark::frame
