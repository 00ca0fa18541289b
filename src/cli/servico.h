#pragma once
// kv4620 agenda: the shift and period schedule and the timed failure check
// with no window, until SIGTERM or SIGINT (a systemd service).
#include <QStringList>

int ExecutaAgenda(const QStringList& args);
