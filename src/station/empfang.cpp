#include "empfang.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace norvane::station {

TEForm::TEForm(const StationState &state, QWidget *mainWindow)
    : m_state(state)
    , m_mainWindow(mainWindow)
{
    setModal(true);
    resize(500, 400);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *quit = new QPushButton(QStringLiteral("&Beenden"));
    layout->addWidget(quit, 0, Qt::AlignRight);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] {
        if (m_state.Cmd.CmdE)
            m_mainWindow->close();
    });
}

} // namespace norvane::station
