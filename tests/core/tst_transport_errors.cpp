/*
 * Checks the two steps that turn a transport error into a message: from_curl and from_network sort
 * library codes into a Failure, and told joins the sentence for that Failure with the library's
 * words. The curl table runs both steps and compares the finished text. The network table stops at
 * the Failure, so a changed sentence shows up in the curl table or in the last test.
 */
#include "core/transport_errors.h"

#include <QTest>

using transport_errors::Failure;

// The common transport failures of curl and of Qt's network access, told in Vietnamese
// first with the library's words after; the uncommon ones in the library's words alone.
class TestTransportErrors : public QObject {
    Q_OBJECT
private slots:
    void curl_codes_data()
    {
        // The code travels as an int, so the curl enum needs no metatype registration; curl_codes
        // casts it back.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("told");
        // The w in brackets is the library text that curl_codes passes to told.
        QTest::newRow("host not found") << int(CURLE_COULDNT_RESOLVE_HOST)
                                        << "Không tìm thấy máy chủ, hãy kiểm tra tên máy chủ và kết nối mạng (w)";
        QTest::newRow("cannot connect") << int(CURLE_COULDNT_CONNECT) << "Không kết nối được tới máy chủ (w)";
        QTest::newRow("timed out") << int(CURLE_OPERATION_TIMEDOUT) << "Máy chủ không trả lời trong thời gian chờ (w)";
        QTest::newRow("handshake") << int(CURLE_SSL_CONNECT_ERROR)
                                   << "Không thiết lập được kết nối bảo mật (TLS) với máy chủ (w)";
        // Shares its sentence with the handshake row: both mean that no TLS connection came about.
        QTest::newRow("STARTTLS refused") << int(CURLE_USE_SSL_FAILED)
                                          << "Không thiết lập được kết nối bảo mật (TLS) với máy chủ (w)";
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION)
                                     << "Chứng chỉ bảo mật của máy chủ không được tin cậy (w)";
        QTest::newRow("login") << int(CURLE_LOGIN_DENIED)
                               << "Máy chủ từ chối đăng nhập, hãy kiểm tra tên đăng nhập và mật khẩu (w)";
        QTest::newRow("reset") << int(CURLE_RECV_ERROR) << "Kết nối tới máy chủ bị ngắt giữa chừng (w)";
        // A code without a sentence of its own gives the bare words, without brackets.
        QTest::newRow("other: words alone") << int(CURLE_READ_ERROR) << "w";
    }
    void curl_codes()
    {
        QFETCH(int, code);
        QFETCH(QString, told);
        QCOMPARE(transport_errors::told(transport_errors::from_curl(CURLcode(code)), QStringLiteral("w")), told);
    }

    void network_errors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("failure");
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << int(Failure::HostNotFound);
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << int(Failure::CannotConnect);
        QTest::newRow("timed out") << int(QNetworkReply::TimeoutError) << int(Failure::TimedOut);
        QTest::newRow("handshake") << int(QNetworkReply::SslHandshakeFailedError) << int(Failure::TlsHandshake);
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << int(Failure::ConnectionReset);
        // A 404 means the server was reached and answered, so it must not be told as a connection
        // problem.
        QTest::newRow("HTTP answer: not a transport failure")
            << int(QNetworkReply::ContentNotFoundError) << int(Failure::Other);
    }
    void network_errors()
    {
        QFETCH(int, error);
        QFETCH(int, failure);
        QCOMPARE(int(transport_errors::from_network(QNetworkReply::NetworkError(error))), failure);
    }

    void without_words_the_sentence_stands_alone()
    {
        // With no library words the brackets go too; the sentence must not end in an empty pair.
        QCOMPARE(transport_errors::told(Failure::CannotConnect, QString()), QStringLiteral("Không kết nối được tới máy chủ"));
    }
};

QTEST_GUILESS_MAIN(TestTransportErrors)
#include "tst_transport_errors.moc"
