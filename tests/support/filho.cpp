/*
 * Reruns the test now running in a child copy of this executable, filtered to that one test and
 * given extra environment variables. It reads the child's stdout until the marker shows up,
 * optionally waits, then kills the child and returns all it read.
 */
#include "filho.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

QByteArray MataFilhoNaMarca(const QMap<QString, QString>& env, const QByteArray& marca, int msDepois) {
    const ::testing::TestInfo* teste = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess filho;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    filho.setProcessEnvironment(e);
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(teste->test_suite_name()), QString::fromUtf8(teste->name()))});
    QByteArray saida;
    if (!filho.waitForStarted())
        return saida;
    // Each wait is capped at 30 s, so a child that exits or stays silent ends the loop without the
    // marker.
    while (!saida.contains(marca) && filho.waitForReadyRead(30000))
        saida += filho.readAllStandardOutput();
    if (saida.contains(marca) && msDepois > 0)
        QThread::msleep(msDepois);
    filho.kill();
    filho.waitForFinished();
    return saida;
}
