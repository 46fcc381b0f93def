#pragma once
// The switch to the other language in the top bars of the school and login screens. It is not
// there when a user record exists whose school does not offer English.

#include <QPushButton>

namespace pelorin {

class Session;

class LanguageButton final : public QPushButton {
public:
    explicit LanguageButton(Session &session, QWidget *parent = nullptr);

private:
    void _render();
    Session &_session;
};

}  // namespace pelorin
