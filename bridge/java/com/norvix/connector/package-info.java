/**
 * The Tavro signature pad from Java: {@link com.norvix.connector.TavroConnector}
 * opens the pad through its driver library, sends its commands and runs
 * captures, and queues the pen data for a poller.
 *
 * <p>The jar needs its native library, {@code com_norvix_connector_TavroConnector}
 * ({@code .so} on Linux, {@code .dll} on Windows), on {@code java.library.path}.
 */
package com.norvix.connector;
