#pragma once
#include "platform/mail_client.h"

// Microsoft Outlook through COM (outlook_com.h) as the program's mail application: each
// mail is created, filled and sent by the user's Outlook, which keeps deferred mails in
// its Outbox. An Outlook the program had to start stays up while the program runs (it
// sends the deferred mails) and is quit when the program ends, unless the user has
// opened a window of it meanwhile; an Outlook the user had running is never quit.
std::unique_ptr<MailClient> make_outlook_mail_client();
