#pragma once
#include <QWidget>

struct Aplicacao;

class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFalhas(Aplicacao& app, QWidget* parent = nullptr);

protected:
    Aplicacao& app_;
};
