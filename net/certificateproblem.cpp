/*
 * Sorts a failed TLS verification into a kind of problem, trying the error text first and the
 * numeric result only when the text says nothing of a host name.
 */
#include "certificateproblem.h"

#include <cstring>

namespace korva::net
{

namespace
{

// Verification results of the TLS library (X.509 error numbers).
constexpr long certNotYetValid = 9;
constexpr long certHasExpired = 10;
constexpr long selfSignedLeaf = 18;
constexpr long selfSignedInChain = 19;
constexpr long unknownLocalIssuer = 20;
constexpr long unverifiableLeaf = 21;
constexpr long certRevoked = 23;
constexpr long hostnameMismatch = 62;
constexpr long ipAddressMismatch = 64;

} // namespace

CertificateProblem certificateProblemOf(long verifyResult, const char* errorText)
{
    // The text wins over the number: with "host name" in it, even a result of 10 gives HostName
    // and not Date. A null text goes straight to the switch, as strstr() must not be given one.
    if (errorText && (std::strstr(errorText, "host name") || std::strstr(errorText, "hostname")))
        return CertificateProblem::HostName;
    switch (verifyResult) {
    case 0: // the chain verified, so the name check failed
    case hostnameMismatch:
    case ipAddressMismatch:
        return CertificateProblem::HostName;
    case certNotYetValid:
    case certHasExpired:
        return CertificateProblem::Date;
    case certRevoked:
        return CertificateProblem::Revoked;
    case selfSignedLeaf:
    case selfSignedInChain:
    case unknownLocalIssuer:
    case unverifiableLeaf:
        return CertificateProblem::Authority;
    default:
        return CertificateProblem::Other;
    }
}

} // namespace korva::net
