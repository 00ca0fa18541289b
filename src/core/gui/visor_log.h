#pragma once
// Read-only viewer of the log file; "Fechar Log" closes only this window.
#include "core/principal.h"

#include <QWidget>

class QPlainTextEdit;

class VisorLogJanela : public QWidget, public VisorLog {
    Q_OBJECT
public:
    explicit VisorLogJanela(QWidget* parent = nullptr);
    void abre(const QString& caminho) override;
    void fecha() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void recarrega();
    QString caminho_;
    QPlainTextEdit* texto_;
};
