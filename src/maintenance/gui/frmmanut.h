#pragma once
#include <QWidget>

struct Aplicacao;

class TFrmManut : public QWidget {
    Q_OBJECT
public:
    explicit TFrmManut(Aplicacao& app, QWidget* parent = nullptr);

protected:
    Aplicacao& app_;
};
