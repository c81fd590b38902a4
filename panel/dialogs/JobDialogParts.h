#pragma once
// Small widgets the job dialogs are made of: groups that collapse by their
// header, the interval's up-down buttons, info buttons that only carry a
// hint, and the colour rule of input fields.

#include <QColor>
#include <QLineEdit>
#include <QString>
#include <QTime>
#include <QToolButton>
#include <QWidget>
#include <string>

class QVBoxLayout;

namespace jobdialog {

// The background of an input field that is switched off, and of one in use.
QColor InactiveFieldColour();
QColor ActiveFieldColour();
// Enables or disables an edit, list or time picker and paints it by the rule above.
void SetFieldEnabled(QWidget* field, bool enabled);

// A hint text with its carriage returns dropped, as a tooltip shows it.
QString HintText(const std::string& hint);
// A flat button without an action of its own that shows `hint` when the
// mouse rests on it.
QToolButton* MakeInfoButton(QWidget* parent, const char* objectName, const std::string& hint);

}  // namespace jobdialog

// A group with a header that collapses and expands its body.
class CollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    CollapsibleGroup(const QString& title, const char* objectName, QWidget* parent);
    QVBoxLayout* BodyLayout() const { return bodyLayout_; }
    QToolButton* Header() const { return header_; }
    bool IsExpanded() const;
    void SetExpanded(bool expanded);

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* header_;
    QWidget* caption_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

// Up and down buttons that step the number in an edit within [min, max];
// a text that is no number steps from the nearest limit.
class IntervalUpDown : public QWidget {
    Q_OBJECT
public:
    IntervalUpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetMax(int maximum) { max_ = maximum; }
    void StepUp() { Step(+1); }
    void StepDown() { Step(-1); }

private:
    void Step(int delta);
    QLineEdit* buddy_;
    int min_;
    int max_;
};

// A time of day typed as hh:mm:ss. What is typed stays as typed, so a text
// that is no time (25:99:00) is seen as such: time() is then invalid.
class TimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent);
    QTime time() const;
    void setTime(const QTime& time);

protected:
    // Up and down step the part of the time the cursor is in.
    void keyPressEvent(QKeyEvent* event) override;
};

// An edit with a browse button "..." behind it.
class BrowseField : public QWidget {
    Q_OBJECT
public:
    BrowseField(const char* editName, QWidget* parent);
    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }

private:
    QLineEdit* edit_;
    QToolButton* button_;
};
