// What is wrong with a TLS peer's certificate, from the TLS library's
// verification result and libcurl's error text (libcurl checks the host name
// itself and says so only in its text).
#pragma once

namespace korva::net
{

enum class CertificateProblem {
    HostName,  // issued for another name: the host check fails
    Date,      // not valid yet, or no longer
    Revoked,   // its issuer revoked it
    Authority, // self-signed, or no authority we trust issued it
    Other,     // any other failure of the chain
};

CertificateProblem certificateProblemOf(long verifyResult, const char* errorText);

// Whether skipping the host check (rather than the peer check) lets a request
// past the problem.
inline bool isHostCheck(CertificateProblem problem)
{
    return problem == CertificateProblem::HostName;
}

} // namespace korva::net
