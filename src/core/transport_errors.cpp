/*
 * Sorts the error codes of libcurl and Qt Network into one small set of failures and words each as
 * a Vietnamese sentence. A libcurl caller passes the result of from_curl() with the library's text
 * to told(); a Qt caller hands over the reply, and both steps are done at once. Codes that belong
 * to no group become Failure::Other, for which the library's text goes out unchanged.
 */
#include "core/transport_errors.h"

namespace transport_errors {

Failure from_curl(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return Failure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        return Failure::TlsHandshake;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return Failure::CertificateNotTrusted;
    // Reported by protocols with a login step of their own, such as SMTP. An HTTP 401 is by
    // default an ordinary response to libcurl and does not arrive here.
    case CURLE_LOGIN_DENIED:
        return Failure::LoginRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return Failure::ConnectionReset;
    // CURLE_OK lands here as well, so success has to be told apart before the call.
    default:
        return Failure::Other;
    }
}

Failure from_network(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return Failure::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Failure::CannotConnect;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Failure::TimedOut;
    // Qt reports an untrusted certificate as a failed handshake too; its words say which.
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::TlsHandshake;
    // Only the proxy's refusal counts as a login failure; a server's AuthenticationRequiredError
    // goes to the default branch.
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Failure::LoginRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Failure::ConnectionReset;
    default:
        return Failure::Other;
    }
}

QString told(Failure failure, const QString& library_words)
{
    QString sentence;
    // Without a default branch the compiler can warn about a Failure added without a sentence;
    // such a value would leave `sentence` empty.
    switch (failure) {
    case Failure::Other:
        return library_words;
    case Failure::HostNotFound:
        sentence = QStringLiteral("Không tìm thấy máy chủ, hãy kiểm tra tên máy chủ và kết nối mạng");
        break;
    case Failure::CannotConnect:
        sentence = QStringLiteral("Không kết nối được tới máy chủ");
        break;
    case Failure::TimedOut:
        sentence = QStringLiteral("Máy chủ không trả lời trong thời gian chờ");
        break;
    case Failure::TlsHandshake:
        sentence = QStringLiteral("Không thiết lập được kết nối bảo mật (TLS) với máy chủ");
        break;
    case Failure::CertificateNotTrusted:
        sentence = QStringLiteral("Chứng chỉ bảo mật của máy chủ không được tin cậy");
        break;
    case Failure::LoginRefused:
        sentence = QStringLiteral("Máy chủ từ chối đăng nhập, hãy kiểm tra tên đăng nhập và mật khẩu");
        break;
    case Failure::ConnectionReset:
        sentence = QStringLiteral("Kết nối tới máy chủ bị ngắt giữa chừng");
        break;
    }
    // CannotConnect with "Connection refused" gives "Không kết nối được tới máy chủ (Connection
    // refused)"; without library words the empty brackets are left out.
    return library_words.isEmpty() ? sentence : sentence + QStringLiteral(" (") + library_words + QLatin1Char(')');
}

QString told(const QNetworkReply& reply)
{
    // A reply that has not failed maps to Failure::Other, so the result is then its errorString()
    // alone.
    return told(from_network(reply.error()), reply.errorString());
}

} // namespace transport_errors
