// The driver's failure reasons in words for the person at the till: what
// went wrong and what to do, one short sentence or two for each reason's
// code. The codes are the driver's stable words; the reason's own text,
// for whoever sets the pad up, is shown under "Details".

const ASK_SETUP = "Ask whoever looks after this till to set the pad up again.";

const WORDS = {
    config_missing: "The signature pad is not set up on this computer yet. " +
        "Ask whoever looks after this till to set it up.",
    config_unreadable: "The pad's settings on this computer cannot be read. " +
        "Ask whoever looks after this till to check them.",
    config_malformed: `The pad's settings on this computer are damaged. ${ASK_SETUP}`,
    config_encoding: `The pad's settings on this computer are damaged. ${ASK_SETUP}`,
    config_no_interface: `The pad's settings on this computer are incomplete. ${ASK_SETUP}`,
    config_no_setting: "The pad's settings on this computer are not for this kind of pad connection. " +
        ASK_SETUP,
    bad_argument: "The pad service asked for something the pad does not take. " +
        "Reload the page; if that does not help, call support with the details below.",
    port_missing: "The signature pad is not connected. Check that its cable is plugged in, then press Start.",
    port_busy: "Another program is using the signature pad. Close it, then press Start.",
    permission_denied: "This computer does not let the pad service use the signature pad. " +
        "Ask whoever looks after this till to give it access.",
    hid_not_found: "The signature pad was not found. Check that its USB cable is plugged in, then press Start.",
    no_answer: "The signature pad did not answer. Check that its cable is plugged in and that it is switched on, " +
        "then press Start.",
    not_a_frame: "The signature pad answers, but not in the way it is set up for. " +
        "Ask whoever looks after this till to check the pad's speed setting.",
    pad_refused: "The signature pad refused. Press Clear, then Start; " +
        "if it refuses again, unplug the pad, plug it in again and press Start.",
    link_lost: "The signature pad was disconnected. Check that its cable is plugged in, then press Start.",
    not_open: "The pad was not connected yet. Press Start to try again.",
    capture_active: "A signature is already being captured. Press Done, then Start again.",
    cancelled: "Another request stopped this one. Press Start to try again.",
    system_error: "The computer could not talk to the signature pad. " +
        "Press Start to try again; if it happens again, call support with the details below.",
};

/**
 * What to tell the person at the till for a reason's code; null for a code
 * this page does not know yet.
 * @param {string} code
 * @returns {string|null}
 */
export function reasonWords(code) {
    return Object.hasOwn(WORDS, code) ? WORDS[code] : null;
}
