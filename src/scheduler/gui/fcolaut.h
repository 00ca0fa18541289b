#pragma once
#include <QWidget>

struct Aplicacao;

class TFColAut : public QWidget {
    Q_OBJECT
public:
    explicit TFColAut(Aplicacao& app, QWidget* parent = nullptr);

protected:
    Aplicacao& app_;
};
