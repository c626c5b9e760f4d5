#pragma once

// Shared by the service tests: a channel to our test meeting service that
// trusts exactly what the client trusts (the compiled-in certificates).

#include "testsvc/test_service.h"
#include "types/certificates.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <memory>
#include <string>

inline std::shared_ptr<grpc::Channel> clientChannel(const std::string& target)
{
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = readCertificateFiles(caCertificateFiles(true));
    return grpc::CreateChannel(target, grpc::SslCredentials(tls));
}

// A port on 127.0.0.1 where nothing listens (bound, then released).
int unusedLoopbackPort();
