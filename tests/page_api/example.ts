// A page of the service written against the page API's declarations. Every
// line marked @ts-expect-error must be refused by the compiler: a wrong
// argument, a wrong result type or an unknown name.

async function example(): Promise<void> {
  const bridge = window.__mirodel_bridge;
  const events = window.__mirodel_events;

  const size = await bridge.invoke("plugin:window|inner_size");
  const area: number = size.width * size.height;
  const scale: number = await bridge.invoke("plugin:window|scale_factor", { label: "main" });
  const theme: "light" | "dark" = await bridge.invoke("plugin:window|theme");
  const monitor = await bridge.invoke("plugin:window|monitor_from_point", { x: 10, y: 20 });
  if (monitor !== null) console.log(monitor.work_area.size.width, monitor.scale_factor);
  const monitors = await bridge.invoke("plugin:window|available_monitors");
  console.log(monitors.length, area, scale, theme);
  await bridge.invoke("plugin:webview|print");
  const open: boolean = await bridge.invoke("plugin:webview|internal_toggle_devtools");
  const folder: string = await bridge.invoke("plugin:path|resolve_directory", { directory: "app_data", path: "db" });
  const reached: number = await bridge.invoke("plugin:event|emit", { event: "booking/saved", payload: { id: 1 } });
  await bridge.invoke("plugin:resources|close", { id: 3 });
  console.log(open, folder, reached);

  const stop = await events.listen("window:resized", (delivery) => {
    const width: number = delivery.payload.width;
    const label: string = delivery.payload.label;
    console.log(delivery.event, delivery.id, width, label);
  });
  await stop();
  await events.listen("booking/saved", (delivery) => console.log(delivery.payload), { target: "main" });
  await events.listen_app("app:theme_changed", (delivery) => {
    const dark: boolean = delivery.payload.theme === "dark";
    console.log(dark);
  });
  const handler = events.add_handler((delivery) => console.log(delivery.event));
  await bridge.invoke("plugin:event|listen", { event: "x", handler });
  await events.emit_to("main", "ping");

  // @ts-expect-error: monitor_from_point needs x and y
  await bridge.invoke("plugin:window|monitor_from_point", { x: 1 });
  // @ts-expect-error: the label is a string
  await bridge.invoke("plugin:window|title", { label: 7 });
  // @ts-expect-error: not a command
  await bridge.invoke("plugin:window|no_such_command");
  // @ts-expect-error: the result is a size, not a number
  const wrong: number = await bridge.invoke("plugin:window|inner_size");
  // @ts-expect-error: not a folder name
  await bridge.invoke("plugin:path|resolve_directory", { directory: "nowhere" });
  // @ts-expect-error: the emit needs an event name
  await bridge.invoke("plugin:event|emit", { payload: 1 });
  await events.listen("window:moved", (delivery) => {
    // @ts-expect-error: a move has no width
    console.log(delivery.payload.width);
  });
  // @ts-expect-error: not an application event
  await events.listen_app("app:resized", () => {});
  // @ts-expect-error: the bridge object cannot be replaced
  window.__mirodel_bridge = bridge;
  console.log(wrong);
}

example();
