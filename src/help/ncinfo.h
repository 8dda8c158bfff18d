#pragma once

#include <QDialog>

class QLabel;

namespace norvane::help {

// The product information: name and version. It frees itself when it closes.
class TFInfo : public QDialog
{
    Q_OBJECT

public:
    explicit TFInfo(QWidget *owner);

    // Shows the dialog modally for the product and version given.
    void Open(const QString &product, const QString &version);

private:
    QLabel *m_product;
};

} // namespace norvane::help
