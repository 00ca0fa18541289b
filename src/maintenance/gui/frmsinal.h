#pragma once
#include <QWidget>

struct Aplicacao;

class TfrmSinal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSinal(Aplicacao& app, QWidget* parent = nullptr);

protected:
    Aplicacao& app_;
};
