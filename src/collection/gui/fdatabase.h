#pragma once
#include <QWidget>

struct Aplicacao;

class TFDataBase : public QWidget {
    Q_OBJECT
public:
    explicit TFDataBase(Aplicacao& app, QWidget* parent = nullptr);

protected:
    Aplicacao& app_;
};
