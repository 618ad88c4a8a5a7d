#pragma once
#include "platform/mail_client.h"

// Outlook's words for the e-mail summaries and for an Outlook that cannot be reached.
// Plain text work, built on every platform so it is tested here too.
const MailWording& outlook_mail_wording();
