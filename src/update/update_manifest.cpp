/*
 * Turns a downloaded release manifest into values the updater can rely on, then holds the offer
 * and the downloaded package against them. The signature is verified over the raw bytes before any
 * JSON is parsed, and the parsed result is then compared with the offered version and with the
 * package on disk. These are separate calls, so the caller has to make each one and stop at the
 * first failure. No state is kept between calls; a refusal comes back as false or an empty
 * optional, with a Vietnamese message if the caller passed a place for it.
 */
#include "update/update_manifest.h"

#include "core/json_input.h"
#include "update/update_client.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#include <limits>

namespace {

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The counterpart of fail() for functions that return an optional: nullopt converts to an empty
// optional of whatever type the caller returns.
std::nullopt_t refused(QString* error, const QString& why)
{
    fail(error, why);
    return std::nullopt;
}

QString missing_field_text(const char* key)
{
    return QStringLiteral("bản kê khai thiếu trường \"%1\" hoặc trường này sai dạng").arg(QLatin1String(key));
}

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so the text is
// checked here first. 64 digits of either case then give exactly 32 bytes.
bool is_sha256_hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// A missing key, a value of another type and "" all give nothing. The type test must come before
// get<std::string>(), which throws on a non-string.
std::optional<QString> nonempty_text(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString manifest_path(const QString& download_url) { return download_url + QStringLiteral(".manifest"); }

QString manifest_signature_path(const QString& download_url) { return download_url + QStringLiteral(".manifest.sig"); }

std::optional<UpdateManifest> read_signed_manifest(const QByteArray& text, const QByteArray& signature,
                                                   const QByteArray& public_key, QString* error)
{
    // sodium_init() returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0)
        return refused(error, QStringLiteral("không khởi tạo được thư viện mã hoá"));
    if (public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return refused(error, QStringLiteral("chưa có khoá công khai hợp lệ để kiểm tra chữ ký"));
    // The verify call takes bare pointers for key and signature and reads a fixed 32 and 64 bytes,
    // so both sizes must be settled before it.
    if (signature.size() != crypto_sign_BYTES)
        return refused(error, QStringLiteral("chữ ký của bản kê khai không đúng dạng"));
    const bool valid =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(text.constData()),
                                    static_cast<unsigned long long>(text.size()),
                                    reinterpret_cast<const unsigned char*>(public_key.constData())) == 0;
    if (!valid)
        return refused(error, QStringLiteral("chữ ký của bản kê khai không hợp lệ"));
    return parse_manifest(text, error);
}

std::optional<UpdateManifest> parse_manifest(const QByteArray& text, QString* error)
{
    const json_input::Parsed<nlohmann::ordered_json> parsed =
        json_input::parse_ordered(text, input_limits::UPDATE_MANIFEST_MAX_BYTES);
    if (!parsed.ok)
        return refused(error, QStringLiteral("bản kê khai không đọc được: %1").arg(parsed.error));
    const nlohmann::ordered_json& json = parsed.value;
    if (!json.is_object())
        return refused(error, QStringLiteral("bản kê khai không phải một đối tượng JSON"));
    UpdateManifest m;
    const std::optional<QString> product = nonempty_text(json, "product");
    if (!product)
        return refused(error, missing_field_text("product"));
    m.product = *product;
    const std::optional<QString> version = nonempty_text(json, "version");
    if (!version)
        return refused(error, missing_field_text("version"));
    m.version = *version;
    const auto size = json.find("size");
    // A negative number or a fraction such as 12.0 is not stored as unsigned and is refused; 0
    // passes. The upper bound keeps the cast to qint64 from turning negative: 9223372036854775807
    // is accepted, one more is not.
    if (size == json.end() || !size->is_number_unsigned() ||
        size->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return refused(error, missing_field_text("size"));
    m.size = qint64(size->get<std::uint64_t>());
    const auto sha256 = json.find("sha256");
    if (sha256 == json.end() || !sha256->is_string() || !is_sha256_hex(sha256->get<std::string>()))
        return refused(error, missing_field_text("sha256"));
    m.sha256 = QByteArray::fromHex(QByteArray::fromStdString(sha256->get<std::string>()));
    return m;
}

bool manifest_fits_offer(const UpdateManifest& manifest, const QString& product_id, const QString& offered_version,
                         const QString& current_version, QString* error)
{
    if (manifest.product != product_id)
        return fail(error, QStringLiteral("bản kê khai dành cho sản phẩm khác (%1), không phải %2")
                               .arg(manifest.product, product_id));
    // The texts must be identical: "1.0" and "1.0.0" count as different versions here.
    if (manifest.version != offered_version)
        return fail(error, QStringLiteral("bản kê khai ghi phiên bản %1, khác với phiên bản máy chủ báo (%2)")
                               .arg(manifest.version, offered_version));
    // An equal version is refused too, so with 1.0.40 running, a manifest for 1.0.40 or 1.0.39
    // stops here.
    if (!is_version_newer(manifest.version, current_version))
        return fail(error, QStringLiteral("phiên bản %1 không mới hơn bản đang dùng (%2)")
                               .arg(manifest.version, current_version));
    return true;
}

bool package_matches_manifest(const QString& package_path, const UpdateManifest& manifest, QString* error)
{
    QFile package(package_path);
    if (!package.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("không đọc được gói cập nhật: %1").arg(package.errorString()));
    // Comparing sizes first rejects a truncated or overlong file without reading it through.
    if (package.size() != manifest.size)
        return fail(error, QStringLiteral("gói tải về có %1 byte, bản kê khai ghi %2 byte")
                               .arg(package.size())
                               .arg(manifest.size));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&package))
        return fail(error, QStringLiteral("không đọc được gói cập nhật: %1").arg(package.errorString()));
    // Both sides are raw digests of 32 bytes, not hex text, so the letter case used in the
    // manifest does not matter.
    if (hash.result() != manifest.sha256)
        return fail(error, QStringLiteral("mã SHA-256 của gói tải về khác với bản kê khai"));
    return true;
}
