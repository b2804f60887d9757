// norvy-cloud serving TLS itself (--tls-cert, --tls-key): HTTPS answers, plain HTTP is not
// served on that port, and an unreadable key stops the start.

#include "DevCloudProcess.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using norvy::test::DevCloudProcess;

class TestCloudTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_key;

private Q_SLOTS:
    void initTestCase() {
        if (!QSslSocket::supportsSsl()) {
            QSKIP("no TLS backend");
        }
        // A throwaway self-signed certificate for 127.0.0.1, made here.
        m_certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        m_key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       m_key, QStringLiteral("-out"), m_certificate});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
    }

    void servesHttps() {
        DevCloudProcess cloud(
            {QStringLiteral("--tls-cert"), m_certificate, QStringLiteral("--tls-key"), m_key});
        QVERIFY(cloud.isRunning());

        // Trusting exactly that certificate: the handshake must verify, not be waved through.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_certificate));
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(QStringLiteral("https://127.0.0.1:%1/healthz").arg(cloud.port())));
        request.setSslConfiguration(tls);
        QNetworkReply *reply = network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll().contains("\"ok\""));
        reply->deleteLater();

        // Plain HTTP on the TLS port gets no HTTP answer.
        QTcpSocket plain;
        plain.connectToHost(QStringLiteral("127.0.0.1"), cloud.port());
        QVERIFY(plain.waitForConnected(10000));
        plain.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (plain.waitForReadyRead(5000)) {
            answer += plain.readAll();
        }
        QVERIFY(!answer.startsWith("HTTP/1.1 200"));
    }

    void unreadableKeyStopsTheStart() {
        QFile broken(m_dir.filePath(QStringLiteral("broken.pem")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
        broken.close();
        QProcess server;
        server.start(DevCloudProcess::executable(),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                      m_dir.filePath(QStringLiteral("cloud.db")), QStringLiteral("--tls-cert"),
                      m_certificate, QStringLiteral("--tls-key"), broken.fileName()});
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitCode(), 2);
        QVERIFY(server.readAllStandardError().contains("TLS"));
    }
};

QTEST_GUILESS_MAIN(TestCloudTls)
#include "tst_cloud_tls.moc"
