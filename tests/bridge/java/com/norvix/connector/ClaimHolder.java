package com.norvix.connector;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

/**
 * The other process of ClaimTest: "ClaimHolder DRIVER SCRIPT" opens the pad,
 * prints "opened", and closes it when a line arrives on its input.
 */
final class ClaimHolder {
    private ClaimHolder() {}

    public static void main(String[] args) throws IOException {
        System.out.println(TavroConnector.Tavro_Openj(args[1], "RS232", args[0]) ? "opened" : "open failed");
        System.out.flush();
        new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)).readLine();
        TavroConnector.Tavro_Closej();
        System.out.println("closed");
    }
}
