/*
 * Builds SOAP 1.1 and 1.2 envelopes and runs a Python SOAP server that they can be sent to. The
 * free functions turn a version into the matching namespace, content type and envelope. The
 * constructor gives Launch a function that checks the credentials and returns the command for a
 * given port. Url() and SaveWsdl() rely on that port, so they need a server that has started.
 */
#include "Peers.h"
#include "Support.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpSocket>

namespace quendarix::peers {

QByteArray SoapEnvelopeNamespace(SoapVersion version) {
    return version == SoapVersion::Soap11 ? "http://schemas.xmlsoap.org/soap/envelope/"
                                          : "http://www.w3.org/2003/05/soap-envelope";
}

QByteArray SoapContentType(SoapVersion version) {
    return version == SoapVersion::Soap11 ? "text/xml; charset=utf-8"
                                          : "application/soap+xml; charset=utf-8";
}

// Body and header are inserted as raw XML, so text in them must be escaped beforehand. An empty
// header leaves out the Header element.
QByteArray SoapEnvelope(SoapVersion version, const QByteArray& body, const QByteArray& header) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"" +
                     SoapEnvelopeNamespace(version) + "\">";
    if (!header.isEmpty()) {
        xml += "<soap:Header>" + header + "</soap:Header>";
    }
    return xml + "<soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

QByteArray SoapPeerOperation(const QByteArray& name, const QByteArray& children) {
    // The prefix p is bound here, so the children can use it without declaring it.
    return "<p:" + name + " xmlns:p=\"" + kSoapPeerNamespace + "\">" + children + "</p:" + name +
           ">";
}

SoapPeer::SoapPeer(SoapVersion version, Credentials user)
    : Peer(QStringLiteral("soap")), version_(version),
      user_(user.user.isEmpty() ? RandomCredentials(QStringLiteral("peer-user"))
                                : std::move(user)) {
    // The credentials travel in the environment, which keeps them off the command line that
    // process listings show.
    Launch([this](quint16 port, QString& error) -> std::optional<Command> {
        if (!detail::CheckCredentials(user_.user, user_.password, error)) {
            return std::nullopt;
        }
        // Debian's python: another python3 first on PATH may not see Debian's spyne.
        return Command{
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-B"), QStringLiteral(QUENDARIX_PEERS_DIR "/soap_peer.py"),
             QStringLiteral("--port"), QString::number(port), QStringLiteral("--soap"),
             version_ == SoapVersion::Soap11 ? QStringLiteral("1.1") : QStringLiteral("1.2")},
            {QStringLiteral("PYTHONPATH=" QUENDARIX_DEMO_DIR), QStringLiteral("PYTHONUNBUFFERED=1"),
             QStringLiteral("QUENDARIX_PEER_USER=") + user_.user,
             QStringLiteral("QUENDARIX_PEER_PASSWORD=") + user_.password},
            nullptr};
    });
}

QString SoapPeer::Url() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(Port());
}

bool SoapPeer::SaveWsdl(const QString& file, QString* error) const {
    const auto fail = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, Port());
    if (!socket.waitForConnected(kReadyTimeoutMs)) {
        return fail(QStringLiteral("cannot reach the SOAP peer: ") + socket.errorString());
    }
    // With HTTP/1.0 the server closes after its answer, so the loop below reads until the close
    // and needs neither a length nor chunk decoding.
    socket.write(
        QStringLiteral("GET /?wsdl HTTP/1.0\r\nHost: 127.0.0.1:%1\r\n\r\n").arg(Port()).toLatin1());
    QByteArray answer;
    // One deadline for the whole answer: each wait gets only the time that is left.
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        answer += socket.readAll();
    }
    // Picks up bytes that arrived together with the close.
    answer += socket.readAll();
    const auto headerEnd = answer.indexOf("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status starts at offset 9.
    if (!answer.startsWith("HTTP/1.") || answer.mid(9, 3) != "200" || headerEnd < 0) {
        return fail(QStringLiteral("the SOAP peer did not serve its WSDL: ") +
                    QString::fromLatin1(answer.left(200)));
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(answer.mid(headerEnd + 4)) < 0 ||
        !out.commit()) {
        return fail(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
    }
    return true;
}

} // namespace quendarix::peers
