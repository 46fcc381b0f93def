#pragma once
// The shape the school, login and first-password screens share: a top bar with one action at its
// end, the brand mark, a heading, a muted line, then the form, all in the narrow frame.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pelorin {

// "Could not connect…", the words of these forms for any failure to reach the school or the
// directory.
[[nodiscard]] QString couldNotConnectText();

class FormPage : public QWidget {
    Q_OBJECT
public:
    explicit FormPage(QWidget *parent = nullptr);

protected:
    [[nodiscard]] QHBoxLayout *topBar() const { return _topBar; }
    [[nodiscard]] QLabel *heading() const { return _heading; }
    [[nodiscard]] QLabel *line() const { return _line; }
    [[nodiscard]] QVBoxLayout *form() const { return _form; }

private:
    QHBoxLayout *_topBar;
    QLabel *_heading;
    QLabel *_line;
    QVBoxLayout *_form;
};

}  // namespace pelorin
