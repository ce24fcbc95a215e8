#pragma once

// The editors' delete question: an OK/Cancel box with a question icon, its text and caption
// taken from the message table, asked through the main window. True for OK; false also
// without a main window. GUI thread.
bool ConfirmDelete(int textMessage, int captionMessage);
